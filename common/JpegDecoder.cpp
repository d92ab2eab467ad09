#include "common/JpegDecoder.h"

#include <QFile>
#include <memory>
#include <turbojpeg.h>
#include <vector>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "RGB32 is decoded as BGRA bytes");

namespace {
struct HandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using DecoderHandle = std::unique_ptr<void, HandleCloser>;
// Far above any picture of this program; a larger file is no picture to show.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

} // namespace

void DecodeJpegInto(const QString& fileName, Bitmap& target)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw PictureError("cannot open picture " + fileName.toStdString());
    // The file's bytes go into a buffer that every picture of this thread reuses: a fresh buffer
    // of a few hundred kilobytes for each picture would leave the heap in ever more pieces.
    thread_local std::vector<unsigned char> buffer;
    if (file.size() > kMaxFileBytes)
        throw PictureError("picture file too large: " + fileName.toStdString());
    buffer.resize(size_t(file.size()));
    const qint64 read = file.read(reinterpret_cast<char*>(buffer.data()), qint64(buffer.size()));
    if (read <= 0)
        throw PictureError("empty picture " + fileName.toStdString());
    const unsigned char* bytes = buffer.data();
    const auto length = static_cast<unsigned long>(read);

    DecoderHandle decoder(tjInitDecompress());
    if (!decoder)
        throw PictureError("cannot start the JPEG decoder");
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(decoder.get(), bytes, length, &width, &height, &subsampling,
                            &colourspace) != 0)
        throw PictureError("not a JPEG picture: " + fileName.toStdString());

    QImage& out = target.image();
    const bool direct = width == target.width() && height == target.height();
    QImage scratch;
    if (!direct)
        scratch = QImage(width, height, QImage::Format_RGB32);
    QImage& into = direct ? out : scratch;
    if (into.isNull())
        throw PictureError("picture too large: " + fileName.toStdString());
    // BGRA is the byte order of RGB32 on little-endian machines, with the fourth byte 0xff.
    // A damaged stream that still decodes (a warning) shows what it holds.
    if (tjDecompress2(decoder.get(), bytes, length, into.bits(), width, int(into.bytesPerLine()),
                      height, TJPF_BGRA, TJFLAG_ACCURATEDCT) != 0 &&
        tjGetErrorCode(decoder.get()) == TJERR_FATAL)
        throw PictureError("cannot decode " + fileName.toStdString() + ": " +
                           tjGetErrorStr2(decoder.get()));
    if (!direct) {
        target.fillOutside(Rect{0, 0, width, height}, qRgb(0, 0, 0));
        target.copyFrom(Bitmap(scratch), Rect{0, 0, width, height}, Rect{0, 0, width, height});
    }
}
