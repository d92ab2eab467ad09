#include "saver/Flag.h"

#include "common/JpegDecoder.h"

#include <QImage>

void FlagAnimation::LoadFlagStrip(const QString& fileName)
{
    QImage strip;
    if (!strip.load(fileName, "BMP") || strip.width() != FrameWidth * FrameCount ||
        strip.height() != FrameHeight)
        throw PictureError("cannot load the flag strip " + fileName.toStdString());
    strip_ = Bitmap(strip);
    lastFrame_ = 0;
}

void FlagAnimation::StampFlag(Bitmap& nextScreen)
{
    const QRect area = AreaOn(nextScreen.width(), nextScreen.height());
    left_ = area.left();
    top_ = area.top();
    DrawFrame(nextScreen, 1);
}

void FlagAnimation::onFlagTick(Bitmap& screen, bool showFlag, bool pauseActive)
{
    if (!showFlag || !pauseActive || !isLoaded())
        return;
    lastFrame_ = lastFrame_ >= FrameCount ? 1 : lastFrame_ + 1;
    DrawFrame(screen, lastFrame_);
}

void FlagAnimation::DrawFrame(Bitmap& target, int frame) const
{
    const int left = FrameWidth * (frame - 1);
    target.copyFrom(strip_, Rect{left, 0, left + FrameWidth, FrameHeight},
                    Rect{left_, top_, left_ + FrameWidth, top_ + FrameHeight});
}
