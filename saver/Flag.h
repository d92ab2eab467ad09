#pragma once

#include "common/Bitmap.h"

#include <QRect>
#include <QString>

// The waving flag near the bottom-right corner: its first frame stands in every composed
// picture, and during the pauses the flag timer draws the next frame of the strip onto the
// screen.
class FlagAnimation {
public:
    static constexpr int FrameWidth = 200;
    static constexpr int FrameHeight = 116;
    static constexpr int FrameCount = 8;

    // Loads the strip of eight frames side by side. Throws PictureError when the file is
    // missing or not a strip of 1600 x 116 pixels.
    void LoadFlagStrip(const QString& fileName);

    // Where the flag stands on a screen of this size.
    static QRect AreaOn(int screenWidth, int screenHeight)
    {
        return {screenWidth - 220, screenHeight - 150, FrameWidth, FrameHeight};
    }

    // Fixes the flag's place for a screen of the composition's size and draws frame 1 there.
    void StampFlag(Bitmap& nextScreen);

    // One tick of the flag timer: the next frame onto the visible screen, only during a pause.
    void onFlagTick(Bitmap& screen, bool showFlag, bool pauseActive);

    bool isLoaded() const { return strip_.width() > 0; }
    // The frame the animation showed last, 1..8; 0 before the first.
    int lastFrame() const { return lastFrame_; }

private:
    void DrawFrame(Bitmap& target, int frame) const;

    Bitmap strip_;
    int lastFrame_ = 0;
    int left_ = 0; // the flag's top-left corner on the screen
    int top_ = 0;
};
