/*
 * Keeps the flag strip twice, as loaded and as scaled for the monitor, and copies single frames
 * out of the scaled one. Loading the strip or setting a new pixel ratio rebuilds the scaled copy.
 * Stamping fixes the corner at which later ticks draw, so it has to come before the first tick and
 * again after a change of ratio.
 */
#include "saver/Flag.h"

#include "common/JpegDecoder.h"

#include <QPainter>

void FlagAnimation::LoadFlagStrip(const QString& fileName)
{
    QImage strip;
    if (!strip.load(fileName, "BMP") || strip.width() != FrameWidth * FrameCount ||
        strip.height() != FrameHeight)
        throw PictureError("cannot load the flag strip " + fileName.toStdString());
    loaded_ = strip.convertToFormat(QImage::Format_RGB32);
    ScaleStrip();
    lastFrame_ = 0;
}

void FlagAnimation::SetPixelRatio(qreal ratio)
{
    // Zero, a negative value or NaN falls back to 1. A ratio set before the strip is loaded is
    // kept, and LoadFlagStrip scales with it.
    pixelRatio_ = ratio > 0 ? ratio : 1.0;
    if (!loaded_.isNull())
        ScaleStrip();
}

void FlagAnimation::ScaleStrip()
{
    // Only the size is wanted, so the screen is given as 0 x 0. At ratio 1.5 a frame becomes 300 x
    // 174 and the whole strip 2400 x 174.
    const QSize frame = AreaOn(0, 0, pixelRatio_).size();
    if (frame == QSize(FrameWidth, FrameHeight)) {
        strip_ = Bitmap(loaded_);
        return;
    }
    // A whole ratio repeats every pixel, which keeps the frames' edges as sharp as drawn;
    // any other is smoothed. Frame by frame, so that no frame takes colour from the next.
    const bool whole = pixelRatio_ == std::floor(pixelRatio_);
    QImage scaled(frame.width() * FrameCount, frame.height(), QImage::Format_RGB32);
    QPainter painter(&scaled);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (int n = 0; n < FrameCount; ++n)
        painter.drawImage(n * frame.width(), 0,
                          loaded_.copy(n * FrameWidth, 0, FrameWidth, FrameHeight)
                              .scaled(frame, Qt::IgnoreAspectRatio,
                                      whole ? Qt::FastTransformation : Qt::SmoothTransformation));
    painter.end();
    strip_ = Bitmap(scaled);
}

void FlagAnimation::StampFlag(Bitmap& nextScreen)
{
    const QRect area = AreaOn(nextScreen.width(), nextScreen.height(), pixelRatio_);
    left_ = area.left();
    top_ = area.top();
    DrawFrame(nextScreen, 1);
}

void FlagAnimation::onFlagTick(Bitmap& screen, bool showFlag, bool pauseActive)
{
    if (!showFlag || !pauseActive || !isLoaded())
        return;
    // Runs from 1 to 8 and back to 1; loading sets it to 0, so the first tick draws frame 1.
    lastFrame_ = lastFrame_ >= FrameCount ? 1 : lastFrame_ + 1;
    DrawFrame(screen, lastFrame_);
}

void FlagAnimation::DrawFrame(Bitmap& target, int frame) const
{
    const int width = strip_.width() / FrameCount, height = strip_.height();
    // Frames count from 1: at ratio 1, frame 3 starts at column 400 of the strip.
    const int left = width * (frame - 1);
    target.copyFrom(strip_, Rect{left, 0, left + width, height},
                    Rect{left_, top_, left_ + width, top_ + height});
}
