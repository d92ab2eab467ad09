#pragma once

#include <QByteArray>

inline constexpr char kColourErrorCaption[] = "Error";
inline constexpr char kColourErrorText[] =
    "Sorry, but you cannot run this screensaver without changing your color mode. "
    "See the readme file in the Halverin - QV program group for details.";

// Shows the colour error box and returns after the user dismissed it.
//
// On X11 ($DISPLAY) the box is drawn with core X requests, so it also works on the 8-bit
// palette displays that fail the colour test and that Qt cannot paint on. Where no X display
// can be reached, a running QApplication on a real (not offscreen) platform shows a critical
// QMessageBox instead; failing that, the text goes to stderr, as there is nothing to show a box on.
void ShowColourErrorBox();

// The core-X box on the named display: a dialog window "Error" centred on the screen with an
// error icon, the text and an OK button. It closes on Return, keypad Enter, Escape, space, a
// click on OK, or the window manager's close (WM_DELETE_WINDOW). Returns false, having shown
// nothing, when the display cannot be reached or has no usable core font.
bool ShowColourErrorBoxOnX11(const QByteArray& displayName);
