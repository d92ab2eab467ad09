#pragma once

#include <QRect>
#include <vector>

// The heads (monitors) of the virtual desktop beside the one a full-screen show draws on, in
// the toolkit's logical pixels, each once: what the show covers black. Besides the screens
// the toolkit reports, the heads the X server reports through Xinerama count too (a display
// may report its heads only that way).
std::vector<QRect> HeadsBeside(const QRect& shown);

// The rule behind HeadsBeside: every rectangle of `screens` and then of `xHeads` (in device
// pixels, divided by `pixelRatio`), leaving out empty ones, those inside `shown` and those
// inside one already listed.
std::vector<QRect> HeadsToCover(const QRect& shown, const std::vector<QRect>& screens,
                                const std::vector<QRect>& xHeads, double pixelRatio);
