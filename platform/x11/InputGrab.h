#pragma once

class QWidget;

// Takes the keyboard (and, if asked, the pointer) for a top-level widget. The X server
// grants a grab only once the window is viewable, a moment after show(), so the grab is
// retried briefly until it holds or the widget is hidden again.
void GrabInputWhenMapped(QWidget* widget, bool pointerToo);

// Gives back what GrabInputWhenMapped took.
void ReleaseInput(QWidget* widget);
