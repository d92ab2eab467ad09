/*
 * Composes a preview picture by copying rectangles of pixels in layers: the clean monitor, one
 * miniature, then the flag. Copying all of clean first wipes out the previous frame, so one work
 * image can serve for frame after frame.
 */
#include "saver/setup/MonitorFrame.h"

namespace {
// Copies the width x height pixels at src's top-left corner to at.
void Stamp(Bitmap& work, const Bitmap& src, int width, int height, QPoint at)
{
    work.copyFrom(src, Rect{0, 0, width, height},
                  Rect{at.x(), at.y(), at.x() + width, at.y() + height});
}
} // namespace

Bitmap CleanMonitor(const Bitmap& monitor, QRgb marginColour)
{
    Bitmap clean(kMonitorViewSize, kMonitorViewSize);
    clean.fill(marginColour);
    clean.copyFrom(monitor, monitor.bounds());
    return clean;
}

QPoint HalfSizePosition(bool randomPosition, RandomGenerator& rng)
{
    if (!randomPosition)
        return kScreenAreaTopLeft;
    // The largest corner, 46,28, still keeps the 39-pixel-wide miniature inside the screen area,
    // which ends at x = 90 and y = 69.
    const int x = kRandomAreaTopLeft.x() + rng.Random(kRandomXChoices);
    const int y = kRandomAreaTopLeft.y() + rng.Random(kRandomYChoices);
    return {x, y};
}

void ComposeMonitorFrame(Bitmap& work, const Bitmap& clean, const MonitorArtwork& art,
                         const MonitorChoices& choices, RandomGenerator& rng)
{
    if (work.width() != clean.width() || work.height() != clean.height())
        work.resize(clean.width(), clean.height());
    work.copyFrom(clean, clean.bounds());
    // Both sizes come from fullScreen. Halving rounds down, so 78 x 59 gives 39 x 29, and the last
    // row of a 39 x 30 halfSize is not drawn.
    const int w = art.fullScreen.width();
    const int h = art.fullScreen.height();
    if (choices.stretch)
        Stamp(work, art.fullScreen, w, h, kScreenAreaTopLeft);
    else
        Stamp(work, art.halfSize, w / 2, h / 2, HalfSizePosition(choices.randomPosition, rng));
    if (choices.flag)
        Stamp(work, art.flag, kFlagPieceWidth, kFlagPieceHeight, kFlagTopLeft);
}
