/*
 * Turns decoded photographs upright. Qt's transformation flags are mapped to the orientation
 * numbers 1 to 8, and OrientUpright picks the work from such a number: 2 to 4 keep the width and
 * height and are mirrored within the picture's own rows, while 5 to 8 exchange them and are copied
 * into a new image. Both helpers treat a pixel as one QRgb, so only RGB32 pictures reach them.
 */
#include "photos/PhotoOrientation.h"

#include "photos/PhotoPixels.h"

#include <algorithm>
#include <cstring>

bool OrientationSwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

int OrientationFromTransformation(QImageIOHandler::Transformations transformation)
{
    switch (int(transformation)) {
    case QImageIOHandler::TransformationMirror:
        return 2;
    case QImageIOHandler::TransformationRotate180:
        return 3;
    case QImageIOHandler::TransformationFlip:
        return 4;
    case QImageIOHandler::TransformationFlipAndRotate90:
        return 5;
    case QImageIOHandler::TransformationRotate90:
        return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90:
        return 7;
    case QImageIOHandler::TransformationRotate270:
        return 8;
    default:
        return 1;
    }
}

namespace {

// 2 to 4: rows mirrored and/or taken bottom to top, in place.
void MirrorInPlace(QImage& image, bool leftRight, bool topBottom)
{
    const int w = image.width(), h = image.height();
    // The non-const scanLine detaches an image whose pixels are shared, so the first call makes
    // the copy and later rows point into the same buffer.
    const auto row = [&](int y) { return reinterpret_cast<QRgb*>(image.scanLine(y)); };
    if (topBottom) {
        // Half the height is enough, as each step swaps two rows: with 5 rows, 0 and 4, then 1 and
        // 3, while row 2 stays.
        for (int y = 0; y < h / 2; ++y) {
            QRgb* a = row(y);
            QRgb* b = row(h - 1 - y);
            std::swap_ranges(a, a + w, b);
        }
    }
    if (leftRight)
        for (int y = 0; y < h; ++y)
            std::reverse(row(y), row(y) + w);
}

// 5 to 8: the upright row y is the stored column y (or counted from the right), read top to
// bottom (or bottom to top). Done in tiles so that the stored rows a tile reads stay in cache.
QImage Transposed(const QImage& stored, bool columnsFromRight, bool rowsFromBottom)
{
    const int sw = stored.width(), sh = stored.height();
    QImage out = PhotoPixels(QSize(sh, sw));
    if (out.isNull())
        return out;
    const auto* src = reinterpret_cast<const QRgb*>(stored.constBits());
    const qsizetype srcStride = stored.bytesPerLine() / qsizetype(sizeof(QRgb));
    constexpr int kTile = 64;
    for (int ty = 0; ty < sw; ty += kTile)
        for (int tx = 0; tx < sh; tx += kTile)
            for (int y = ty; y < std::min(ty + kTile, sw); ++y) {
                const int column = columnsFromRight ? sw - 1 - y : y;
                auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
                for (int x = tx; x < std::min(tx + kTile, sh); ++x) {
                    // For orientation 6, a stored picture 4 wide and 3 high gives one 3 wide and 4
                    // high, whose top-left pixel comes from stored row 2, column 0: the
                    // bottom-left corner moves to the top left, a quarter turn clockwise.
                    const int storedRow = rowsFromBottom ? sh - 1 - x : x;
                    line[x] = src[qsizetype(storedRow) * srcStride + column];
                }
            }
    return out;
}

} // namespace

QImage OrientUpright(QImage stored, int orientation)
{
    if (stored.isNull() || stored.format() != QImage::Format_RGB32)
        return stored;
    switch (orientation) {
    case 2:
    case 3:
    case 4:
        MirrorInPlace(stored, orientation != 4, orientation != 2);
        return stored;
    case 5:
        return Transposed(stored, false, false);
    case 6:
        return Transposed(stored, false, true);
    case 7:
        return Transposed(stored, true, true);
    case 8:
        return Transposed(stored, true, false);
    default:
        return stored;
    }
}
