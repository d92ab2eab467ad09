#include "photos/PhotoDecoder.h"

#include "photos/PhotoDecodeSize.h"
#include "photos/PhotoExif.h"
#include "photos/PhotoFormat.h"
#include "photos/PhotoJpeg.h"
#include "photos/PhotoOrientation.h"
#include "photos/PhotoWebp.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <climits>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using Reason = PhotoError::Reason;

// The file's bytes: a view of buffer, which holds them. Nothing keeps the buffer for the next
// photograph: each is prepared on a thread of its own, and the bytes are let go as soon as the
// picture is decoded, before it is turned and framed, when two more pictures are in memory.
QByteArray ReadPhotoFile(const QString& path, qint64 maxBytes, std::vector<char>& buffer)
{
    // Only plain files: reading a pipe or a device could wait for ever.
    const QFileInfo info(path);
    if (!info.isFile())
        throw PhotoError(Reason::Unreadable, "not a file: " + path.toStdString());
    if (info.size() > maxBytes)
        throw PhotoError(Reason::TooLarge, "file too large: " + path.toStdString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PhotoError(Reason::Unreadable, "cannot open " + path.toStdString());
    buffer.resize(size_t(info.size()));
    const qint64 read = file.read(buffer.data(), qint64(buffer.size()));
    if (read < 0)
        throw PhotoError(Reason::Unreadable, "cannot read " + path.toStdString());
    return QByteArray::fromRawData(buffer.data(), qsizetype(read));
}

// Whether a BMP file ends before the pixels its header describes: Qt's reader would return the
// picture with its missing rows left as whatever memory held.
bool BmpCutShort(const QByteArray& file)
{
    if (file.size() < 26)
        return true;
    const auto* b = reinterpret_cast<const uchar*>(file.constData());
    const qint64 pixelsAt = qFromLittleEndian<quint32>(b + 10);
    const quint32 headerSize = qFromLittleEndian<quint32>(b + 14);
    qint64 width = 0, height = 0, bits = 0, compression = 0, imageSize = 0;
    if (headerSize == 12) { // the oldest header: 16-bit sides, no compression
        width = qFromLittleEndian<quint16>(b + 18);
        height = qFromLittleEndian<quint16>(b + 20);
        bits = qFromLittleEndian<quint16>(b + 24);
    } else if (file.size() >= 38) {
        width = qFromLittleEndian<qint32>(b + 18);
        height = qFromLittleEndian<qint32>(b + 22);
        bits = qFromLittleEndian<quint16>(b + 28);
        compression = qFromLittleEndian<quint32>(b + 30);
        imageSize = qFromLittleEndian<quint32>(b + 34);
    } else {
        return true;
    }
    // Uncompressed rows (with or without bit-field masks) are padded to four bytes; compressed
    // pixels take the size the header gives.
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    const qint64 rowBytes = (std::abs(width) * bits + 31) / 32 * 4;
    const qint64 pixelBytes = uncompressed ? rowBytes * std::abs(height) : imageSize;
    return pixelsAt + pixelBytes > file.size();
}

// Qt's own limit on the pictures its readers allocate, process-wide.
void LimitQtAllocations(qint64 maxBytes)
{
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    constexpr qint64 MiB = 1024 * 1024;
    const int limit = int(std::clamp<qint64>((maxBytes + MiB - 1) / MiB, 1, INT_MAX));
    if (QImageReader::allocationLimit() != limit)
        QImageReader::setAllocationLimit(limit);
}

// Reads a picture of any other format with Qt's reader, as stored, at the size the fit needs. Takes
// the reader's own orientation when the EXIF data gave none (a TIFF whose directory lies beyond
// what libexif reads); the reader itself applies none, so that it is applied once, by the caller.
QImage ReadWithQt(const QByteArray& file, PhotoFormat format, QSize screen, PhotoFit fit,
                  qint64 maxBytes, int& orientation)
{
    if (format == PhotoFormat::Bmp && BmpCutShort(file))
        throw PhotoError(Reason::Damaged, "BMP cut short");
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QSize stored = reader.canRead() ? reader.size() : QSize();
    if (!stored.isValid())
        throw PhotoError(Reason::Damaged,
                         "Qt reads no picture: " + reader.errorString().toStdString());
    if (orientation == 0)
        orientation = OrientationFromTransformation(reader.transformation());

    // Most of Qt's readers decode the whole picture and scale it afterwards; some (PNG, JPEG)
    // scale as they read.
    const QSize target = CoveringSize(stored, screen, orientation, fit);
    const QSize decoded = reader.supportsOption(QImageIOHandler::ScaledSize) ? target : stored;
    const qint64 needed = qint64(decoded.width()) * decoded.height() * 4;
    if (!WithinDecodeLimit(stored, needed, maxBytes))
        throw PhotoError(Reason::TooLarge, "picture of " + std::to_string(stored.width()) + " x " +
                                               std::to_string(stored.height()) + " would take " +
                                               std::to_string(needed) + " bytes");
    LimitQtAllocations(maxBytes);
    if (target != stored)
        reader.setScaledSize(target);
    QImage image;
    if (!reader.read(&image))
        throw PhotoError(Reason::Damaged, reader.errorString().toStdString());
    // Transparent parts over black, as the show's margins are.
    if (image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

DecodedPhoto DecodePhoto(const QString& path, QSize screen, qint64 maxBytes, PhotoFit fit)
{
    std::vector<char> bytes;
    QByteArray file = ReadPhotoFile(path, maxBytes, bytes);
    const PhotoFormat format = SniffPhotoFormat(file.left(16));
    if (format == PhotoFormat::None)
        throw PhotoError(Reason::NotAnImage, "not a photograph: " + path.toStdString());
    const PhotoExif exif = ReadPhotoExif(file, format);
    int orientation = exif.orientation;
    std::optional<QImage> stored;
    if (format == PhotoFormat::Jpeg)
        stored = DecodeJpegForScreen(file, screen, fit, orientation, maxBytes);
    else if (format == PhotoFormat::WebP)
        stored = DecodeWebpForScreen(file, screen, fit, orientation, maxBytes);
    if (!stored)
        stored = ReadWithQt(file, format, screen, fit, maxBytes, orientation);
    file = QByteArray();
    std::vector<char>().swap(bytes);
    DecodedPhoto photo;
    photo.image = OrientUpright(std::move(*stored), orientation); // mirrors in place
    photo.taken = exif.taken;
    return photo;
}
