/*
 * Decodes a still WebP picture straight into the memory of a PhotoPixels image. The header is read
 * first and settles whether the picture is animated, the size to scale to and the memory needed;
 * only then is the image made and libwebp pointed at its rows. Failures leave as PhotoError, and
 * an animation as an empty result.
 */
#include "photos/PhotoWebp.h"

#include "photos/PhotoDecodeSize.h"
#include "photos/PhotoDecoder.h"
#include "photos/PhotoPixels.h"

#include <webp/decode.h>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "RGB32 is decoded as BGRA bytes");

namespace {

// The bitstream format WebPGetFeatures reports for a lossless picture.
constexpr int kLossless = 2;

[[noreturn]] void Fail(VP8StatusCode status)
{
    if (status == VP8_STATUS_OUT_OF_MEMORY)
        throw PhotoError(PhotoError::Reason::TooLarge, "WebP: no memory for the picture");
    throw PhotoError(PhotoError::Reason::Damaged,
                     "WebP: cannot decode, status " + std::to_string(int(status)));
}

} // namespace

std::optional<QImage> DecodeWebpForScreen(const QByteArray& file, QSize screen, PhotoFit fit,
                                          int orientation, qint64 maxBytes)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.constData());
    const auto length = size_t(file.size());
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        throw PhotoError(PhotoError::Reason::Unreadable, "WebP: decoder of another version");
    const VP8StatusCode header = WebPGetFeatures(bytes, length, &config.input);
    if (header != VP8_STATUS_OK)
        Fail(header);
    const WebPBitstreamFeatures& features = config.input;
    if (features.has_animation)
        return std::nullopt;
    const QSize stored(features.width, features.height);
    if (stored.isEmpty())
        Fail(VP8_STATUS_BITSTREAM_ERROR);

    const QSize size = CoveringSize(stored, screen, orientation, fit);
    // Counted in 64 bits, four bytes a pixel. A lossless picture of 4000 x 3000 scaled to 2000 x
    // 1500 needs 12,000,000 bytes for the result and 48,000,000 for the whole picture, a lossy one
    // only the first.
    qint64 needed = qint64(size.width()) * size.height() * 4;
    if (features.format == kLossless) // its pixels refer back to any earlier ones
        needed += qint64(stored.width()) * stored.height() * 4;
    if (!WithinDecodeLimit(stored, needed, maxBytes))
        throw PhotoError(PhotoError::Reason::TooLarge, "WebP of " + std::to_string(stored.width()) +
                                                           " x " + std::to_string(stored.height()) +
                                                           " would take " + std::to_string(needed) +
                                                           " bytes");
    QImage image = PhotoPixels(size);
    if (image.isNull())
        throw PhotoError(PhotoError::Reason::TooLarge, "no memory for the picture");

    // BGRA is RGB32's byte order on little-endian machines; premultiplied, a transparent pixel
    // is black once its alpha is made opaque.
    config.options.use_scaling = size != stored;
    config.options.scaled_width = size.width();
    config.options.scaled_height = size.height();
    config.output.colorspace = features.has_alpha ? MODE_bgrA : MODE_BGRA;
    // libwebp writes into the image's own rows instead of a buffer it allocates, so the stride and
    // size must describe exactly that memory.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = int(image.bytesPerLine());
    config.output.u.RGBA.size = size_t(image.sizeInBytes());
    const VP8StatusCode status = WebPDecode(bytes, length, &config);
    WebPFreeDecBuffer(&config.output); // nothing of ours: the memory is external
    // Throwing drops the image, so its block goes back to the PhotoPixels store.
    if (status != VP8_STATUS_OK)
        Fail(status);
    if (features.has_alpha) {
        // RGB32 expects the top byte to be 0xff. The colours are already multiplied by alpha, so
        // half-transparent white, 0x80808080, becomes the grey 0xff808080.
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] |= 0xff000000u;
        }
    }
    return image;
}
