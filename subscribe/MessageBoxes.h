#pragma once

class QString;
class QWidget;

// The subscription window's modal message boxes. Each runs its own event loop (timers go on
// firing under it) and is centred over the window, which itself stands in the middle of the
// screen; when it closes, the window gets the focus back (and so an activation), with or
// without a window manager. The texts of titles and buttons are fixed, whatever the desktop's
// language.

// A warning ("Warning", one "OK" button).
void ShowWarningBox(QWidget* parent, const QString& text);

// An information ("Information", one "OK" button).
void ShowInformationBox(QWidget* parent, const QString& text);

// A question ("Confirm") with "&Yes" as the default button and "&No" answering Escape;
// true for Yes.
bool AskConfirmation(QWidget* parent, const QString& text);
