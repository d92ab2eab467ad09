// Draws the setup dialog's artwork: the monitor of the preview (BMP, 100 x 100, 24 bits, its
// screen area x 12..89, y 10..68 in red 0, green 51, blue 51), the 32 x 32 program icon and
// the 65 x 65 digital camera of the Services page (PNG with transparency); and writes the
// saver's description resource (UTF-16LE text with a terminating zero).
// Usage: make_drawings RESOURCES_FOLDER

#include "tools/lib/BmpWriter.h"
#include "tools/lib/OutputFile.h"
#include "tools/lib/ProgramIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <iostream>

namespace {

constexpr QRgb kDialogFace = 0xffefefef; // the widget style's window colour
const QRect kScreenArea(12, 10, 78, 59); // x 12..89, y 10..68
constexpr QRgb kScreenColour = 0xff003333;

QImage monitor()
{
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(kDialogFace);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Foot and neck.
    QLinearGradient foot(0, 86, 0, 97);
    foot.setColorAt(0, QColor(196, 196, 192));
    foot.setColorAt(1, QColor(128, 128, 124));
    p.setPen(QPen(QColor(90, 90, 88), 1));
    p.setBrush(foot);
    p.drawRoundedRect(QRectF(26.5, 88.5, 47, 8), 4, 4);
    p.setBrush(QColor(160, 160, 156));
    p.drawRect(QRectF(43.5, 79.5, 13, 10));

    // Case with a soft top light.
    QLinearGradient body(0, 2, 0, 80);
    body.setColorAt(0, QColor(232, 230, 224));
    body.setColorAt(1, QColor(176, 174, 166));
    p.setBrush(body);
    p.setPen(QPen(QColor(80, 80, 78), 1));
    p.drawRoundedRect(QRectF(3.5, 2.5, 93, 78), 5, 5);

    // Recessed frame around the glass.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 72, 74));
    p.drawRoundedRect(QRectF(9, 7, 84, 65), 2, 2);

    // Power light and buttons under the screen.
    p.setBrush(QColor(40, 200, 70));
    p.drawEllipse(QPointF(87, 76), 1.6, 1.6);
    p.setBrush(QColor(120, 120, 116));
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(62 + 6 * i, 74.8, 4, 2.4), 1, 1);
    p.end();

    // The screen itself exactly, without smoothing at its edges.
    QPainter exact(&image);
    exact.fillRect(kScreenArea, QColor(kScreenColour));
    return image;
}

QImage camera()
{
    QImage image(65, 65, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor outline(30, 30, 32);

    // Top plate: shutter button and flash.
    p.setPen(QPen(outline, 1));
    p.setBrush(QColor(190, 30, 30));
    p.drawRoundedRect(QRectF(44.5, 12.5, 10, 5), 2, 2);
    p.setBrush(QColor(70, 72, 78));
    p.drawRoundedRect(QRectF(9.5, 13.5, 12, 5), 1.5, 1.5);

    // Body with a leather grip band.
    QLinearGradient body(0, 16, 0, 54);
    body.setColorAt(0, QColor(96, 100, 108));
    body.setColorAt(0.5, QColor(58, 60, 66));
    body.setColorAt(1, QColor(34, 35, 40));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(3.5, 16.5, 58, 36), 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(24, 24, 26, 150));
    p.drawRect(QRectF(4, 26, 57, 18));

    // Flash window and viewfinder.
    QLinearGradient flash(0, 20, 0, 25);
    flash.setColorAt(0, QColor(250, 250, 255));
    flash.setColorAt(1, QColor(170, 175, 190));
    p.setBrush(flash);
    p.drawRoundedRect(QRectF(8, 20, 11, 5), 1, 1);
    p.setBrush(QColor(20, 30, 45));
    p.drawRoundedRect(QRectF(48, 20, 8, 5), 1, 1);

    // Lens: barrel, rings and glass with a highlight.
    const QPointF centre(33, 36);
    QRadialGradient barrel(centre, 16);
    barrel.setColorAt(0.7, QColor(120, 124, 132));
    barrel.setColorAt(1.0, QColor(50, 52, 58));
    p.setPen(QPen(outline, 1));
    p.setBrush(barrel);
    p.drawEllipse(centre, 15, 15);
    p.setBrush(QColor(36, 36, 40));
    p.drawEllipse(centre, 11, 11);
    QRadialGradient glass(centre + QPointF(-3, -3), 10);
    glass.setColorAt(0, QColor(120, 160, 220));
    glass.setColorAt(0.5, QColor(40, 60, 120));
    glass.setColorAt(1, QColor(10, 12, 30));
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    p.drawEllipse(centre, 8.5, 8.5);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(centre + QPointF(-3.5, -3.5), 2.2, 1.6);
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawEllipse(centre + QPointF(3.5, 3.8), 1.3, 1.0);
    return image;
}

QByteArray description()
{
    const QString text = QStringLiteral("CRNSAVE Halverin");
    QByteArray bytes;
    for (QChar c : text + QChar(0)) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_drawings RESOURCES_FOLDER\n";
        return 2;
    }
    const QString resources = QString::fromLocal8Bit(argv[1]);
    try {
        using namespace artwork;
        writeOutputFile(resources + "/saver/ART/MONITOR.bmp", encodeBmp24(monitor()));
        writeOutputFile(resources + "/saver/ART/ICON.png", encodePng(programIcon(32)));
        writeOutputFile(resources + "/saver/ART/CAMERA.png", encodePng(camera()));
        writeOutputFile(resources + "/saver/RCDATA/DESCRIPTION.bin", description());
    } catch (const std::exception& e) {
        std::cerr << "make_drawings: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
