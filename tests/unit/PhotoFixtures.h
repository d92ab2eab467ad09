#pragma once

// Small photographs made by the tests: an asymmetric picture, the stored form of each EXIF
// orientation (worked out here from what the orientations mean, not from the decoder), EXIF
// blocks written by libexif, and files of every format the show reads, GIF and EXIF chunks
// assembled by hand where Qt writes none.
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>
#include <libexif/exif-data.h>
#include <turbojpeg.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace photo_fixtures {

// Quadrant colours of the upright picture: top-left, top-right, bottom-left, bottom-right.
inline const QRgb kQuadrants[4] = {qRgb(220, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 220),
                                   qRgb(230, 220, 40)};

inline QImage QuadrantPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, kQuadrants[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)]);
    return image;
}

inline QImage FlatPicture(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The picture a camera stores for an upright picture and an orientation: the orientation says
// where the stored picture's first row and first column are seen (1 top and left, 2 top and
// right, 3 bottom and right, 4 bottom and left, 5 left and top, 6 right and top, 7 right and
// bottom, 8 left and bottom).
inline QImage StoredFor(const QImage& upright, int orientation)
{
    const int uw = upright.width(), uh = upright.height();
    const bool swapped = orientation >= 5;
    const int sw = swapped ? uh : uw, sh = swapped ? uw : uh;
    QImage stored(sw, sh, QImage::Format_RGB32);
    for (int r = 0; r < sh; ++r)
        for (int c = 0; c < sw; ++c) {
            int x = c, y = r; // where stored (c, r) is seen
            switch (orientation) {
            case 2:
                x = uw - 1 - c;
                break;
            case 3:
                x = uw - 1 - c;
                y = uh - 1 - r;
                break;
            case 4:
                y = uh - 1 - r;
                break;
            case 5:
                x = r;
                y = c;
                break;
            case 6:
                x = uw - 1 - r;
                y = c;
                break;
            case 7:
                x = uw - 1 - r;
                y = uh - 1 - c;
                break;
            case 8:
                x = r;
                y = uh - 1 - c;
                break;
            default:
                break;
            }
            stored.setPixel(c, r, upright.pixel(x, y));
        }
    return stored;
}

// "Exif\0\0" and a TIFF structure with the given orientation (0: none) and dates (empty: none),
// written by libexif in the given byte order.
inline QByteArray ExifBlock(int orientation, const char* dateOriginal = nullptr,
                            const char* dateTime = nullptr,
                            ExifByteOrder order = EXIF_BYTE_ORDER_INTEL)
{
    ExifData* data = exif_data_new();
    exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_byte_order(data, order);
    const auto add = [&](ExifIfd ifd, ExifTag tag) {
        ExifEntry* entry = exif_entry_new();
        exif_content_add_entry(data->ifd[ifd], entry);
        exif_entry_initialize(entry, tag);
        exif_entry_unref(entry);
        return entry;
    };
    if (orientation)
        exif_set_short(add(EXIF_IFD_0, EXIF_TAG_ORIENTATION)->data, order, ExifShort(orientation));
    const auto setText = [&](ExifIfd ifd, ExifTag tag, const char* text) {
        ExifEntry* entry = add(ifd, tag);
        // initialize() gave it the 20 bytes of an EXIF date; the text replaces them.
        std::vector<char> value(entry->size, '\0');
        std::copy(text, text + std::min(strlen(text), value.size() - 1), value.begin());
        std::copy(value.begin(), value.end(), entry->data);
    };
    if (dateOriginal)
        setText(EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, dateOriginal);
    if (dateTime)
        setText(EXIF_IFD_0, EXIF_TAG_DATE_TIME, dateTime);
    unsigned char* bytes = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data, &bytes, &size);
    QByteArray block(reinterpret_cast<const char*>(bytes), int(size));
    free(bytes);
    exif_data_unref(data);
    return block;
}

inline QByteArray Encoded(const QImage& image, const char* format, int quality = -1)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        ADD_FAILURE() << "Qt cannot write " << format;
    return buffer.data();
}

// A JPEG by TurboJPEG from 32-bit RGB pixels (flags: TJFLAG_PROGRESSIVE and the like).
inline QByteArray Jpeg(const QImage& image, int flags = 0, int subsampling = TJSAMP_420)
{
    tjhandle encoder = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (tjCompress2(encoder, image.constBits(), image.width(), int(image.bytesPerLine()),
                    image.height(), TJPF_BGRX, &out, &size, subsampling, 95, flags) != 0)
        ADD_FAILURE() << "TurboJPEG cannot encode: " << tjGetErrorStr2(encoder);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    tjFree(out);
    tjDestroy(encoder);
    return bytes;
}

// A flat CMYK JPEG (written as YCCK with Adobe's marker), of inverted inks as Adobe's programs
// write them: c, m, y, k of 255 are no ink, so (r, g, b, 255) is seen as the colour (r, g, b).
inline QByteArray CmykJpeg(int width, int height, QRgb colour)
{
    std::vector<unsigned char> cmyk;
    for (int i = 0; i < width * height; ++i)
        cmyk.insert(cmyk.end(),
                    {uchar(qRed(colour)), uchar(qGreen(colour)), uchar(qBlue(colour)), 255});
    tjhandle encoder = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (tjCompress2(encoder, cmyk.data(), width, width * 4, height, TJPF_CMYK, &out, &size,
                    TJSAMP_444, 95, 0) != 0)
        ADD_FAILURE() << "TurboJPEG cannot encode CMYK: " << tjGetErrorStr2(encoder);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    tjFree(out);
    tjDestroy(encoder);
    return bytes;
}

// The JPEG with an APP1 segment holding the EXIF block right after its start marker.
inline QByteArray WithExifSegment(const QByteArray& jpeg, const QByteArray& exif)
{
    QByteArray segment("\xFF\xE1");
    segment.append(char((exif.size() + 2) >> 8)).append(char((exif.size() + 2) & 0xFF));
    return jpeg.left(2) + segment + exif + jpeg.mid(2);
}

inline quint32 Crc32(QByteArrayView bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= uchar(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray BigEndian32(quint32 value)
{
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

inline QByteArray LittleEndian32(quint32 value)
{
    QByteArray out(4, '\0');
    qToLittleEndian(value, out.data());
    return out;
}

inline QByteArray PngChunk(const QByteArray& type, const QByteArray& data)
{
    return BigEndian32(quint32(data.size())) + type + data + BigEndian32(Crc32(type + data));
}

// A PNG with an eXIf chunk (the TIFF structure, without "Exif\0\0") before its pixel data.
inline QByteArray PngWithExif(const QImage& image, const QByteArray& exif)
{
    const QByteArray png = Encoded(image, "png");
    const qsizetype idat = png.indexOf("IDAT") - 4;
    return png.left(idat) + PngChunk("eXIf", exif.mid(6)) + png.mid(idat);
}

// A PNG whose header says width x height (the checksum made right), the rest as the picture's.
inline QByteArray PngClaiming(const QImage& image, quint32 width, quint32 height)
{
    QByteArray png = Encoded(image, "png");
    QByteArray header = png.mid(16, 13); // IHDR's data
    qToBigEndian(width, header.data());
    qToBigEndian(height, header.data() + 4);
    return png.left(8) + PngChunk("IHDR", header) + png.mid(33);
}

// A baseline JPEG whose frame header says width x height.
inline QByteArray JpegClaiming(const QImage& image, quint16 width, quint16 height)
{
    QByteArray jpeg = Jpeg(image);
    const qsizetype frame = jpeg.indexOf("\xFF\xC0");
    qToBigEndian(height, jpeg.data() + frame + 5);
    qToBigEndian(width, jpeg.data() + frame + 7);
    return jpeg;
}

// A WebP in the extended layout, with an EXIF chunk (as given: with or without "Exif\0\0").
inline QByteArray WebpWithExif(const QImage& image, const QByteArray& exif)
{
    const QByteArray simple = Encoded(image, "webp", 100);
    EXPECT_EQ(simple.mid(12, 3), QByteArray("VP8")) << "Qt wrote an extended WebP";
    QByteArray header(10, '\0');
    header[0] = 0x08; // EXIF present
    qToLittleEndian(quint32(image.width() - 1), header.data() + 4);
    qToLittleEndian(quint32(image.height() - 1), header.data() + 7);
    QByteArray body = QByteArray("WEBP") + "VP8X" + LittleEndian32(10) + header + simple.mid(12) +
                      "EXIF" + LittleEndian32(quint32(exif.size())) + exif;
    if (exif.size() % 2)
        body.append('\0');
    return "RIFF" + LittleEndian32(quint32(body.size())) + body;
}

// A TIFF written by Qt, uncompressed, with Qt's transformation for the orientation.
inline QByteArray TiffWithOrientation(const QImage& stored, int orientation)
{
    static const QImageIOHandler::Transformations kQt[9] = {
        QImageIOHandler::TransformationNone,     QImageIOHandler::TransformationNone,
        QImageIOHandler::TransformationMirror,   QImageIOHandler::TransformationRotate180,
        QImageIOHandler::TransformationFlip,     QImageIOHandler::TransformationFlipAndRotate90,
        QImageIOHandler::TransformationRotate90, QImageIOHandler::TransformationMirrorAndRotate90,
        QImageIOHandler::TransformationRotate270};
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setCompression(0);
    writer.setTransformation(kQt[orientation]);
    if (!writer.write(stored))
        ADD_FAILURE() << "Qt cannot write a TIFF";
    return buffer.data();
}

// A GIF of flat frames, one colour each, written with 3-bit codes: a clear code before every
// two pixels keeps the code width from growing.
inline QByteArray FlatGif(int width, int height, const std::vector<QRgb>& frames)
{
    const auto le16 = [](int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); };
    const auto table = [](QRgb c) {
        return QByteArray(1, char(qRed(c))) + char(qGreen(c)) + char(qBlue(c)) +
               QByteArray(3, '\0');
    };
    QByteArray gif =
        "GIF89a" + le16(width) + le16(height) + QByteArray("\x80\0\0", 3) + table(frames[0]);
    for (size_t f = 0; f < frames.size(); ++f) {
        gif += ',' + le16(0) + le16(0) + le16(width) + le16(height);
        gif += f == 0 ? QByteArray(1, '\0') : QByteArray(1, char(0x80)) + table(frames[f]);
        gif += char(2); // code size
        QByteArray codes;
        quint32 bits = 0;
        int count = 0;
        const auto put = [&](int code) {
            bits |= quint32(code) << count;
            for (count += 3; count >= 8; count -= 8, bits >>= 8)
                codes += char(bits & 0xFF);
        };
        for (int i = 0; i < width * height; ++i) {
            if (i % 2 == 0)
                put(4);
            put(0);
        }
        put(5);
        if (count > 0)
            codes += char(bits & 0xFF);
        for (qsizetype at = 0; at < codes.size(); at += 255) {
            const QByteArray block = codes.mid(at, 255);
            gif += char(block.size()) + block;
        }
        gif += '\0';
    }
    return gif + ';';
}

} // namespace photo_fixtures
