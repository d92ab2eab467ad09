#pragma once

class QWidget;

// What the window manager draws around our top-level windows, and where.
//
// Both calls belong in the window's show event: the native window exists then and is not yet
// mapped, and window managers read these hints when they map it. Off X11 they do nothing but
// the centring of the window itself.

// Asks for a frame without close, minimize or maximize buttons and without a window menu, with
// moving as the one function offered. Said through the Motif hints, in both their functions
// and their decorations, which the common window managers honour. The decorations ask for a
// border alone: some window managers (openbox) put a close button on every title bar they
// draw, whatever the functions say.
void AskForFrameWithoutButtons(QWidget* window);

// Moves the window so that its frame, not only the window, is centred on the primary screen's
// available area. The window manager is asked beforehand how large the frame will be; without
// one that answers (no window manager at all, say), the window itself is centred.
void CentreWithFrame(QWidget* window);
