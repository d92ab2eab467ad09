#include "photos/PhotoJpeg.h"

#include "photos/PhotoDecodeSize.h"
#include "photos/PhotoDecoder.h"
#include "photos/PhotoPixels.h"

#include <QtEndian>
#include <memory>
#include <turbojpeg.h>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "RGB32 is decoded as BGRX bytes");

namespace {

struct HandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using DecoderHandle = std::unique_ptr<void, HandleCloser>;

// Whether the frame header is that of a progressive JPEG, which TurboJPEG decodes through
// coefficient buffers for the whole picture at full size. Walks the segments before the frame
// header: each is a marker and a big-endian length.
bool IsProgressive(const QByteArray& file)
{
    const auto* b = reinterpret_cast<const uchar*>(file.constData());
    for (qsizetype at = 2; at + 4 <= file.size();) {
        if (b[at] != 0xFF)
            return false;
        const uchar marker = b[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
        at += 2 + qFromBigEndian<quint16>(b + at + 2);
    }
    return false;
}

// Libjpeg's warnings that the data ran out ("Premature end of JPEG file", "... premature end of
// data segment"): what is left of the picture would be grey. Other warnings (stray bytes before a
// marker) leave a whole picture, which is shown.
bool EndedEarly(void* decoder)
{
    return QByteArray(tjGetErrorStr2(decoder)).toLower().contains("premature end");
}

[[noreturn]] void Fail(void* decoder)
{
    throw PhotoError(PhotoError::Reason::Damaged, std::string("JPEG: ") + tjGetErrorStr2(decoder));
}

} // namespace

std::optional<QImage> DecodeJpegForScreen(const QByteArray& file, QSize screen, PhotoFit fit,
                                          int orientation, qint64 maxBytes)
{
    DecoderHandle decoder(tjInitDecompress());
    if (!decoder)
        throw PhotoError(PhotoError::Reason::Unreadable, "cannot start the JPEG decoder");
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.constData());
    const auto length = static_cast<unsigned long>(file.size());
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    // A warning (stray bytes between segments) fails the call but leaves the header read.
    if (tjDecompressHeader3(decoder.get(), bytes, length, &width, &height, &subsampling,
                            &colourspace) != 0 &&
        (tjGetErrorCode(decoder.get()) == TJERR_FATAL || EndedEarly(decoder.get())))
        Fail(decoder.get());
    if (width <= 0 || height <= 0)
        Fail(decoder.get());
    if (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK)
        return std::nullopt;

    const QSize size = JpegDecodeSize(QSize(width, height), screen, orientation, fit);
    qint64 needed = qint64(size.width()) * size.height() * 4;
    if (IsProgressive(file)) // two bytes a coefficient, one coefficient a sample
        needed += 2 * qint64(tjBufSizeYUV2(width, 1, height, subsampling));
    if (!WithinDecodeLimit(QSize(width, height), needed, maxBytes))
        throw PhotoError(PhotoError::Reason::TooLarge, "JPEG of " + std::to_string(width) + " x " +
                                                           std::to_string(height) + " would take " +
                                                           std::to_string(needed) + " bytes");
    QImage image = PhotoPixels(size);
    if (image.isNull())
        throw PhotoError(PhotoError::Reason::TooLarge, "no memory for the picture");
    // BGRX is RGB32's byte order on little-endian machines; TurboJPEG sets the X byte to 0xff.
    // Scans are limited so that a file of endless progressive scans cannot hold the show up.
    if (tjDecompress2(decoder.get(), bytes, length, image.bits(), size.width(),
                      int(image.bytesPerLine()), size.height(), TJPF_BGRX,
                      TJFLAG_LIMITSCANS) != 0) {
        if (tjGetErrorCode(decoder.get()) == TJERR_FATAL || EndedEarly(decoder.get()))
            Fail(decoder.get());
    }
    return image;
}
