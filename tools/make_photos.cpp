// Makes the photographs of both programs from the wallpaper packages' originals: the twenty
// slideshow pictures (JFIF, 1024 x 768, quality 88) with their thumbnails (BMP, 153 x 115,
// 16 bits), the setup dialog's two miniatures of picture 1 (BMP, 8 bits), the sample
// photograph of the Services page, the ten side-panel pictures of subscribe (JFIF,
// 161 x 313), and a contact sheet of all of them for the docs.
// Usage: make_photos PACKAGES_FOLDER RESOURCES_FOLDER DOCS_FOLDER
// PACKAGES_FOLDER holds each package extracted into a folder named after the package.

#include "tools/lib/BmpWriter.h"
#include "tools/lib/JpegWriter.h"
#include "tools/lib/OutputFile.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <iostream>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kQuality = 88;

const char* const kLomiri = "lomiri-wallpapers-16.04/usr/share/backgrounds/";
const char* const kMate = "mate-backgrounds/usr/share/backgrounds/mate/nature/";

// A crop of one original: the largest rectangle of the target's aspect, made smaller by
// zoom, placed at fractions (fx, fy) of the free space (0 = left/top, 1 = right/bottom).
struct Crop {
    const char* folder;
    const char* file;
    double zoom = 1.0;
    double fx = 0.5;
    double fy = 0.5;
};

// Slideshow pictures 1 to 20, in showing order.
const std::vector<Crop> kSlideshow = {
    {kLomiri, "picosdeeuropa_by_Aitzol_Berasategi.jpg"},
    {kMate, "LadyBird.jpg", 1.0, 0.7},
    {kLomiri, "sunset_by_Aitzol_Berasategi.jpg"},
    {kMate, "Garden.jpg", 1.0, 0.6},
    {kLomiri, "Dragonfly_by_Bolly.jpg", 1.6, 0.71, 0.37},
    {kLomiri, "life_by_Aitzol_Berasategi.jpg"},
    {kLomiri, "Picture_0B_by_freespace.jpg", 1.0, 0.6},
    {kMate, "Dune.jpg"},
    {kMate, "YellowFlower.jpg", 1.0, 1.0},
    {kLomiri, "aitzgorri_by_Aitzol_Berasategi.jpg"},
    {kMate, "Aqua.jpg", 1.0, 0.75},
    {kLomiri, "seeding_by_Clements_Engelhardt.jpg", 1.0, 0.1},
    {kLomiri, "Picture_1A_by_freespace.jpg"},
    {kMate, "Storm.jpg"},
    {kMate, "TwoWings.jpg", 1.0, 0.65},
    {kLomiri, "Bridge_by_Sander_Klootwijk.jpg", 1.0, 0.6},
    {kMate, "FreshFlower.jpg"},
    {kMate, "RainDrops.jpg"},
    {kLomiri, "greentock_by_Peter_Nerlich.jpg"},
    {kMate, "Blinds.jpg"},
};

// Side-panel pictures 1 to 10 of subscribe: other photographs, or tall crops that show a
// different part of a slideshow photograph.
const std::vector<Crop> kPanel = {
    {kLomiri, "Wine_by_Jakkub_Mede.jpg"},
    {kLomiri, "friends_by_Aitzol_Berasategi.jpg", 1.0, 0.35},
    {kLomiri, "free_by_Peter_Nerlich.jpg", 1.0, 0.5},
    {kMate, "GreenMeadow.jpg"},
    {kLomiri, "Dragonfly_by_Bolly.jpg", 1.0, 0.70},
    {kLomiri, "seeding_by_Clements_Engelhardt.jpg", 1.0, 0.22},
    {kLomiri, "life_by_Aitzol_Berasategi.jpg", 1.0, 0.45},
    {kLomiri, "sunset_by_Aitzol_Berasategi.jpg"},
    {kLomiri, "picosdeeuropa_by_Aitzol_Berasategi.jpg", 1.0, 0.3},
    {kMate, "LadyBird.jpg", 1.0, 0.79},
};

// The Services page's sample photograph: the wooden bird.
const Crop kBird = {kLomiri, "free_by_Peter_Nerlich.jpg", 1.8, 0.415, 1.0};

QImage loadOriginal(const QString& packages, const Crop& crop)
{
    QImageReader reader(packages + "/" + crop.folder + crop.file);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error("cannot read " + reader.fileName().toStdString() + ": " +
                                 reader.errorString().toStdString());
    return image.convertToFormat(QImage::Format_RGB32);
}

// The cropped and smoothly scaled picture at width x height.
QImage cropped(const QImage& original, const Crop& crop, int width, int height)
{
    const double aspect = double(width) / height;
    double w = original.width(), h = original.height();
    if (w / h > aspect)
        w = h * aspect;
    else
        h = w / aspect;
    w /= crop.zoom;
    h /= crop.zoom;
    const QRectF area((original.width() - w) * crop.fx, (original.height() - h) * crop.fy, w, h);
    const QImage part = original.copy(area.toRect());
    return part.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage contactSheet(const std::vector<QImage>& slides, const std::vector<QImage>& panels)
{
    constexpr int gap = 8, thumbW = 192, thumbH = 144, panelW = 80, panelH = 156;
    const int width = 5 * thumbW + 6 * gap;
    QImage sheet(width, 4 * (thumbH + gap) + gap + panelH + gap, QImage::Format_RGB32);
    sheet.fill(qRgb(40, 40, 40));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (size_t i = 0; i < slides.size(); ++i)
        painter.drawImage(QRect(gap + int(i % 5) * (thumbW + gap),
                                gap + int(i / 5) * (thumbH + gap), thumbW, thumbH),
                          slides[i]);
    const int panelTop = gap + 4 * (thumbH + gap);
    const int panelGap = (width - 10 * panelW) / 11;
    for (size_t i = 0; i < panels.size(); ++i)
        painter.drawImage(QRect(panelGap + int(i) * (panelW + panelGap), panelTop, panelW, panelH),
                          panels[i]);
    return sheet;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: make_photos PACKAGES_FOLDER RESOURCES_FOLDER DOCS_FOLDER\n";
        return 2;
    }
    const QString packages = QString::fromLocal8Bit(argv[1]);
    const QString resources = QString::fromLocal8Bit(argv[2]);
    const QString docs = QString::fromLocal8Bit(argv[3]);
    try {
        using namespace artwork;
        std::vector<QImage> slides, panels;
        for (size_t i = 0; i < kSlideshow.size(); ++i) {
            const QString n = QString::number(i + 1);
            const QImage original = loadOriginal(packages, kSlideshow[i]);
            const QImage picture = cropped(original, kSlideshow[i], 1024, 768);
            writeOutputFile(resources + "/saver/JPG/IMAGE" + n + ".jpg",
                            encodeJpeg(picture, kQuality));
            writeOutputFile(resources + "/saver/BMP/MINI" + n + ".bmp",
                            encodeBmp16(cropped(original, kSlideshow[i], 153, 115)));
            if (i == 0) {
                writeOutputFile(resources + "/saver/BMP/PREVL.bmp",
                                encodeBmp8(quantize(cropped(original, kSlideshow[i], 78, 59))));
                writeOutputFile(resources + "/saver/BMP/PREVS.bmp",
                                encodeBmp8(quantize(cropped(original, kSlideshow[i], 39, 30))));
            }
            slides.push_back(picture);
        }
        for (size_t i = 0; i < kPanel.size(); ++i) {
            const QImage picture = cropped(loadOriginal(packages, kPanel[i]), kPanel[i], 161, 313);
            writeOutputFile(resources + "/subscribe/JPG/IMAGE" + QString::number(i + 1) + ".jpg",
                            encodeJpeg(picture, kQuality));
            panels.push_back(picture);
        }
        writeOutputFile(
            resources + "/saver/ART/BIRD.jpg",
            encodeJpeg(cropped(loadOriginal(packages, kBird), kBird, 65, 65), kQuality));
        writeOutputFile(docs + "/contact-sheet.png", encodePng(contactSheet(slides, panels)));
    } catch (const std::exception& e) {
        std::cerr << "make_photos: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
