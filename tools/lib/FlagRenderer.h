#pragma once

#include <QImage>

namespace artwork {

// The flag of the U.S.A. (13 stripes, 50 stars in nine rows of six and five, the canton over
// seven stripes, proportions 10:19), drawn by supersampling.

constexpr int kFlagFrameWidth = 200;
constexpr int kFlagFrameHeight = 116;
constexpr int kFlagFrameCount = 8;
constexpr QRgb kFlagBackground = 0xff000000; // black, like the screen around the pictures

// Frame n (0-based) of a flag on a pole, waving in a travelling wave with light and shade. The
// wave's phase advances by a full turn over frameCount frames, so the frames loop seamlessly.
QImage renderWavingFlag(int frame, int frameCount = kFlagFrameCount);

// The whole strip of frames side by side.
QImage renderFlagStrip();

// The setup dialog's small flag, 20 x 12, drawn pixel by pixel: at this size the thirteen
// stripes and fifty stars cannot be resolved, so the stripes are one pixel each (red at top
// and bottom of the 11 rows the dialog shows) and the stars a checkerboard in the canton.
QImage renderSmallFlag();

} // namespace artwork
