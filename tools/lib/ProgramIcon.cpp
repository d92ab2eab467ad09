/*
 * Paints the icon back to front in 32-unit coordinates: frame, sky, sun, far ridge, near hill. One
 * painter carries scale, pen and clip from step to step, so the order of calls decides the
 * picture.
 */
#include "tools/lib/ProgramIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace artwork {

QImage programIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so clear it first.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // At size 64 the factor is 2, which also widens the frame's 1-unit pen to 2 pixels.
    if (size != 32)
        p.scale(size / 32.0, size / 32.0); // the 32 x 32 drawing stays untouched
    // A framed photograph of mountains under a low sun.
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(250, 250, 246));
    // Half coordinates centre the pen on whole pixels at size 32: the left edge covers x 1 to 2.
    p.drawRoundedRect(QRectF(1.5, 4.5, 29, 23), 2, 2);
    const QRectF photo(4, 7, 24, 18);
    QLinearGradient sky(photo.topLeft(), photo.bottomLeft());
    sky.setColorAt(0, QColor(40, 110, 200));
    sky.setColorAt(1, QColor(250, 190, 120));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRect(photo);
    p.setClipRect(photo);
    p.setBrush(QColor(255, 236, 150));
    p.drawEllipse(QPointF(21, 13), 3, 3);
    QPainterPath far;
    far.moveTo(4, 21);
    far.lineTo(10, 13);
    far.lineTo(14, 17);
    far.lineTo(18, 12);
    far.lineTo(28, 22);
    far.lineTo(28, 25);
    far.lineTo(4, 25);
    p.setBrush(QColor(90, 100, 130));
    p.drawPath(far);
    QPainterPath near;
    near.moveTo(4, 25);
    near.lineTo(4, 22);
    near.cubicTo(12, 19, 18, 24, 28, 21);
    near.lineTo(28, 25);
    p.setBrush(QColor(60, 140, 60));
    p.drawPath(near);
    return image;
}

} // namespace artwork
