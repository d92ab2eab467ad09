#include "photos/PhotoExif.h"

#include <libexif/exif-data.h>

#include <QtEndian>
#include <memory>

namespace {

const QByteArray kExifHeader("Exif\0\0", 6);

struct ExifDataUnref {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

// The payload of the first chunk of the given type, or an empty view. A PNG chunk is a big-endian
// length, the type, the data and a checksum; a RIFF chunk a type, a little-endian length and the
// data padded to an even length.
QByteArrayView PngChunk(QByteArrayView file, QByteArrayView type)
{
    for (qsizetype at = 8; at + 12 <= file.size();) {
        const quint32 length = qFromBigEndian<quint32>(file.data() + at);
        if (length > quint64(file.size() - at - 12))
            break;
        const QByteArrayView chunkType = file.sliced(at + 4, 4);
        if (chunkType == type)
            return file.sliced(at + 8, length);
        if (chunkType == "IEND")
            break;
        at += 12 + qsizetype(length);
    }
    return {};
}

QByteArrayView RiffChunk(QByteArrayView file, QByteArrayView type)
{
    for (qsizetype at = 12; at + 8 <= file.size();) {
        const quint32 length = qFromLittleEndian<quint32>(file.data() + at + 4);
        if (length > quint64(file.size() - at - 8))
            break;
        if (file.sliced(at, 4) == type)
            return file.sliced(at + 8, length);
        at += 8 + qsizetype(length) + qsizetype(length & 1);
    }
    return {};
}

// The bytes libexif reads: an APP1 payload ("Exif\0\0" and the TIFF structure) or a JPEG file,
// which libexif searches for its APP1 segment itself.
QByteArray ExifBlock(const QByteArray& file, PhotoFormat format)
{
    const auto withHeader = [](QByteArrayView tiff) {
        if (tiff.isEmpty())
            return QByteArray();
        return tiff.startsWith(kExifHeader) ? tiff.toByteArray() : kExifHeader + tiff.toByteArray();
    };
    switch (format) {
    case PhotoFormat::Jpeg:
        return file;
    case PhotoFormat::Png:
        return withHeader(PngChunk(file, "eXIf"));
    case PhotoFormat::WebP:
        return withHeader(RiffChunk(file, "EXIF"));
    case PhotoFormat::Tiff:
        return withHeader(QByteArrayView(file).first(std::min<qsizetype>(file.size(), 0xffff)));
    default:
        return {};
    }
}

QDateTime DateOf(ExifData* data, ExifIfd ifd, ExifTag tag)
{
    const ExifEntry* entry = exif_content_get_entry(data->ifd[ifd], tag);
    if (!entry || entry->format != EXIF_FORMAT_ASCII || !entry->data)
        return {};
    // "YYYY:MM:DD HH:MM:SS", usually followed by a terminating zero; blanks or zeros for unknown.
    const auto* text = reinterpret_cast<const char*>(entry->data);
    const QString value = QString::fromLatin1(text, qstrnlen(text, entry->size)).left(19);
    return QDateTime::fromString(value, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
}

} // namespace

PhotoExif ReadPhotoExif(const QByteArray& file, PhotoFormat format)
{
    const QByteArray block = ExifBlock(file, format);
    if (block.size() < kExifHeader.size())
        return {};
    std::unique_ptr<ExifData, ExifDataUnref> data(exif_data_new());
    if (!data)
        return {};
    // Read as stored: libexif's fixing up to the standard (required entries added with default
    // values, entries it does not expect in a directory dropped) is for writing files.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), reinterpret_cast<const unsigned char*>(block.constData()),
                        unsigned(block.size()));

    PhotoExif exif;
    const ExifEntry* orientation =
        exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (orientation && orientation->format == EXIF_FORMAT_SHORT && orientation->components >= 1 &&
        orientation->size >= 2) {
        const int value = exif_get_short(orientation->data, exif_data_get_byte_order(data.get()));
        if (value >= 1 && value <= 8)
            exif.orientation = value;
    }
    exif.taken = DateOf(data.get(), EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL);
    if (!exif.taken.isValid())
        exif.taken = DateOf(data.get(), EXIF_IFD_0, EXIF_TAG_DATE_TIME);
    return exif;
}
