#include "saver/Flag.h"

#include "common/JpegDecoder.h"

#include <QImage>

void FlagAnimation::LoadFlagStrip(const QString& fileName)
{
    QImage strip;
    if (!strip.load(fileName, "BMP") || strip.width() != FrameWidth * FrameCount ||
        strip.height() != FrameHeight)
        throw PictureError("cannot load the flag strip " + fileName.toStdString());
    flags = Bitmap(strip);
    FlagFrame = 0;
}

void FlagAnimation::StampFlag(Bitmap& copypic)
{
    FlagX = copypic.width() - 220;
    FlagY = copypic.height() - 150;
    DrawFrame(copypic, 1);
}

void FlagAnimation::flagTimerTimer(Bitmap& image1, bool showFlag, bool pauseActive)
{
    if (!showFlag || !pauseActive || !IsLoaded())
        return;
    FlagFrame = FlagFrame >= FrameCount ? 1 : FlagFrame + 1;
    DrawFrame(image1, FlagFrame);
}

void FlagAnimation::DrawFrame(Bitmap& target, int frame) const
{
    const int left = FrameWidth * (frame - 1);
    target.copyFrom(flags, Rect{left, 0, left + FrameWidth, FrameHeight},
                    Rect{FlagX, FlagY, FlagX + FrameWidth, FlagY + FrameHeight});
}
