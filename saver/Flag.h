#pragma once

#include "common/Bitmap.h"

#include <QString>

// The waving flag near the bottom-right corner: its first frame stands in every composed
// picture, and during the pauses the timer draws the next frame of the strip onto the screen.
class FlagAnimation {
public:
    static constexpr int FrameWidth = 200;
    static constexpr int FrameHeight = 116;
    static constexpr int FrameCount = 8;

    // Loads the strip of eight frames side by side. Throws PictureError when the file is
    // missing or not a strip of 1600 x 116 pixels.
    void LoadFlagStrip(const QString& fileName);

    // Fixes the flag's place for a screen of the composition's size and draws frame 1 there.
    void StampFlag(Bitmap& copypic);

    // One tick of the flag timer: the next frame onto the visible screen, only during a pause.
    void flagTimerTimer(Bitmap& image1, bool showFlag, bool pauseActive);

    bool IsLoaded() const { return flags.width() > 0; }

    Bitmap flags;
    int FlagFrame = 0; // the frame shown last by the animation, 1..8; 0 before the first
    int FlagX = 0;
    int FlagY = 0;

private:
    void DrawFrame(Bitmap& target, int frame) const;
};
