/*
 * Converts the picture to 32-bit pixels, has TurboJPEG compress them in one call and copies the
 * result into a QByteArray. The encoder handle is freed by its unique_ptr on every path, while the
 * output buffer comes from TurboJPEG and is released by hand, both on failure and after the copy.
 */
#include "tools/lib/JpegWriter.h"

#include <turbojpeg.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace artwork {

QByteArray encodeJpeg(const QImage& image, int quality)
{
    // Format_RGB32 is 0xffRRGGBB in native order: B, G, R, X bytes on little-endian machines.
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "pixel layout assumes a little-endian machine");

    std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitCompress(), tjDestroy);
    if (!handle)
        throw std::runtime_error("cannot start the JPEG encoder");
    // Null and zero make tjCompress2 allocate the output buffer itself.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(handle.get(), img.constBits(), img.width(), int(img.bytesPerLine()),
                               img.height(), TJPF_BGRX, &buffer, &size, TJSAMP_420, quality,
                               TJFLAG_ACCURATEDCT);
    if (rc != 0) {
        tjFree(buffer);
        throw std::runtime_error(std::string("JPEG encoding failed: ") +
                                 tjGetErrorStr2(handle.get()));
    }
    QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
    tjFree(buffer);
    return out;
}

} // namespace artwork
