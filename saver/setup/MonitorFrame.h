#pragma once

#include "common/Bitmap.h"
#include "common/Random.h"

#include <QPoint>

// The Screen page's preview monitor: a sketch of the placement choices on a small picture of
// a monitor. Each frame starts from the clean monitor and is composed on a work image.

// The artwork a frame is made of, in 32-bit RGB.
struct MonitorArtwork {
    Bitmap monitor;    // 100 x 100; its screen area is 78 x 59 at 12,10, dark
    Bitmap fullScreen; // 78 x 59 miniature of a photograph
    Bitmap halfSize;   // the same photograph at 39 x 30
    Bitmap flag;       // the small flag, at least 19 x 10
};

struct MonitorChoices {
    bool stretch = false;
    bool randomPosition = false;
    bool flag = false;
};

inline constexpr int kMonitorViewSize = 105; // the monitor picture plus a 5-pixel margin
inline constexpr QPoint kScreenAreaTopLeft{12, 10};
inline constexpr QPoint kFlagTopLeft{63, 57};
// The flag piece drawn: the flag image (20 x 11) less one column and one row.
inline constexpr int kFlagPieceWidth = 19;
inline constexpr int kFlagPieceHeight = 10;
// A random half-size miniature's top-left corner lies in 12..46 x 12..28.
inline constexpr QPoint kRandomAreaTopLeft{12, 12};
inline constexpr int kRandomXChoices = 35;
inline constexpr int kRandomYChoices = 17;

// The 105 x 105 clean picture: the monitor at 0,0 and the margin right and below it in
// marginColour.
Bitmap CleanMonitor(const Bitmap& monitor, QRgb marginColour);

// Where the half-size miniature's top-left corner goes: the screen area's corner, or a
// random place (x drawn first, then y).
QPoint HalfSizePosition(bool randomPosition, RandomGenerator& rng);

// Composes one frame on work: a copy of clean, then the miniature as the choices say, then
// the flag on top.
void ComposeMonitorFrame(Bitmap& work, const Bitmap& clean, const MonitorArtwork& art,
                         const MonitorChoices& choices, RandomGenerator& rng);
