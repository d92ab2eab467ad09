// Renders the waving flag: the strip of eight frames for the slideshow (BMP, 24 bits), the
// small flag of the setup dialog (BMP, 8 bits) and a preview of the frames for the docs.
// Usage: make_flag RESOURCES_FOLDER DOCS_FOLDER

#include "tools/lib/BmpWriter.h"
#include "tools/lib/FlagRenderer.h"
#include "tools/lib/OutputFile.h"

#include <QPainter>

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_flag RESOURCES_FOLDER DOCS_FOLDER\n";
        return 2;
    }
    const QString resources = QString::fromLocal8Bit(argv[1]);
    const QString docs = QString::fromLocal8Bit(argv[2]);
    try {
        using namespace artwork;
        const QImage strip = renderFlagStrip();
        writeOutputFile(resources + "/saver/BMP/FLAGS.bmp", encodeBmp24(strip));
        writeOutputFile(resources + "/saver/ART/SMALLFLAG.bmp",
                        encodeBmp8(quantize(renderSmallFlag())));

        // Frames in two rows of four on grey, so the black frame background shows.
        constexpr int gap = 8;
        QImage sheet(4 * kFlagFrameWidth + 5 * gap, 2 * kFlagFrameHeight + 3 * gap,
                     QImage::Format_RGB32);
        sheet.fill(qRgb(128, 128, 128));
        QPainter painter(&sheet);
        for (int n = 0; n < kFlagFrameCount; ++n)
            painter.drawImage(
                gap + (n % 4) * (kFlagFrameWidth + gap), gap + (n / 4) * (kFlagFrameHeight + gap),
                strip.copy(n * kFlagFrameWidth, 0, kFlagFrameWidth, kFlagFrameHeight));
        painter.end();
        writeOutputFile(docs + "/flag-frames.png", encodePng(sheet));
    } catch (const std::exception& e) {
        std::cerr << "make_flag: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
