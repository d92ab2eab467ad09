#pragma once

#include "common/Bitmap.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <cmath>

// The waving flag near the bottom-right corner: its first frame stands in every composed
// picture, and during the pauses the flag timer draws the next frame of the strip onto the
// screen. Its size and place are in logical pixels: on a monitor of a higher device pixel
// ratio it covers as many more device pixels.
class FlagAnimation {
public:
    static constexpr int FrameWidth = 200;
    static constexpr int FrameHeight = 116;
    static constexpr int FrameCount = 8;

    // Loads the strip of eight frames side by side. Throws PictureError when the file is
    // missing or not a strip of 1600 x 116 pixels.
    void LoadFlagStrip(const QString& fileName);

    // Device pixels per logical one on the show's monitor (1 unless told); the frames are
    // scaled once, here or when the strip is loaded.
    void SetPixelRatio(qreal ratio);

    // Where the flag stands on a screen of this size in device pixels.
    static QRect AreaOn(int screenWidth, int screenHeight, qreal pixelRatio = 1.0)
    {
        const auto device = [pixelRatio](int logical) {
            return int(std::lround(logical * pixelRatio));
        };
        return {screenWidth - device(220), screenHeight - device(150), device(FrameWidth),
                device(FrameHeight)};
    }

    // Fixes the flag's place for a screen of the composition's size and draws frame 1 there.
    void StampFlag(Bitmap& nextScreen);

    // One tick of the flag timer: the next frame onto the visible screen, only during a pause.
    void onFlagTick(Bitmap& screen, bool showFlag, bool pauseActive);

    bool isLoaded() const { return strip_.width() > 0; }
    // The frame the animation showed last, 1..8; 0 before the first.
    int lastFrame() const { return lastFrame_; }

private:
    void ScaleStrip();
    void DrawFrame(Bitmap& target, int frame) const;

    QImage loaded_; // the strip as the file has it
    Bitmap strip_;  // the same at the monitor's ratio
    qreal pixelRatio_ = 1.0;
    int lastFrame_ = 0;
    int left_ = 0; // the flag's top-left corner on the screen
    int top_ = 0;
};
