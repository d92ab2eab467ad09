// A 24-megapixel JPEG (6000 x 4000, made in a temporary folder, with gradients, soft shapes and
// grain so that it compresses as a photograph does), or a 12-megapixel lossy WebP of the same
// picture, made ready to show at 1920 x 1080: decoding at the chosen scale, turning upright,
// framing (the whole photograph with its backdrop, or filling the screen). Against its floor in
// the same run, interleaved: the file read, TurboJPEG's (libwebp's) decode at the same scale (size)
// into a buffer kept from one round to the next, and the bilinear scaler onto the screen. Counters:
// milliseconds per photograph (wall clock and processor time of the whole process) and their ratios
// (goals: ratio <= 1.3; ready_ms below the shortest pause, 2000 ms). Arguments: the fit (0 whole
// with backdrop, 1 fill), the EXIF orientation (1 upright, 6 turned a quarter, as a camera held
// upright records it; JPEG only) and the format (0 JPEG, 1 WebP).
#include "BenchSupport.h"

#include "common/Scaler.h"
#include "photos/PhotoDecodeSize.h"
#include "photos/PhotoDecoder.h"
#include "photos/PhotoFraming.h"

#include <QFile>
#include <cmath>
#include <libexif/exif-data.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <benchmark/benchmark.h>

namespace {

constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;
const QSize kScreen(1920, 1080);
constexpr qint64 kLimit = 256 * 1024 * 1024;

// The EXIF block of one orientation, as libexif writes it.
QByteArray OrientationSegment(int orientation)
{
    ExifData* data = exif_data_new();
    exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
    ExifEntry* entry = exif_entry_new();
    exif_content_add_entry(data->ifd[EXIF_IFD_0], entry);
    exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
    exif_set_short(entry->data, EXIF_BYTE_ORDER_INTEL, ExifShort(orientation));
    exif_entry_unref(entry);
    unsigned char* bytes = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data, &bytes, &size);
    QByteArray block(reinterpret_cast<const char*>(bytes), int(size));
    free(bytes);
    exif_data_unref(data);
    QByteArray segment("\xFF\xE1");
    segment.append(char((block.size() + 2) >> 8)).append(char((block.size() + 2) & 0xFF));
    return segment + block;
}

// A photograph-like picture: colour gradients, a few soft discs and per-pixel grain.
QImage PhotographLikePicture()
{
    QImage image(kPhotoWidth, kPhotoHeight, QImage::Format_RGB32);
    std::vector<int> wave(kPhotoWidth);
    for (int x = 0; x < kPhotoWidth; ++x)
        wave[size_t(x)] = int(60 * std::sin(x / 180.0));
    std::uint32_t grain = 12345;
    for (int y = 0; y < kPhotoHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int shade = int(50 * std::cos(y / 240.0));
        for (int x = 0; x < kPhotoWidth; ++x) {
            grain = grain * 1664525u + 1013904223u;
            const int noise = int(grain >> 27) - 16;
            const int dx = x % 1500 - 750, dy = y % 1300 - 650;
            const int disc = dx * dx + dy * dy < 400 * 400 ? 40 : 0;
            line[x] =
                qRgb(std::clamp(x * 200 / kPhotoWidth + wave[size_t(x)] + noise + disc, 0, 255),
                     std::clamp(y * 180 / kPhotoHeight + shade + noise + 30, 0, 255),
                     std::clamp(140 - wave[size_t(x)] - shade + noise - disc, 0, 255));
        }
    }
    return image;
}

// The picture as a JPEG at quality 90.
QByteArray PhotographLikeJpeg(int orientation)
{
    const QImage image = PhotographLikePicture();
    tjhandle encoder = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int failed =
        tjCompress2(encoder, image.constBits(), kPhotoWidth, int(image.bytesPerLine()),
                    kPhotoHeight, TJPF_BGRX, &out, &size, TJSAMP_420, 90, 0);
    QByteArray jpeg =
        failed ? QByteArray() : QByteArray(reinterpret_cast<const char*>(out), qsizetype(size));
    tjFree(out);
    tjDestroy(encoder);
    if (orientation != 1 && !jpeg.isEmpty())
        jpeg = jpeg.left(2) + OrientationSegment(orientation) + jpeg.mid(2);
    return jpeg;
}

// The picture at half its sides (12 megapixels, the most the photographs of the memory figure
// have in WebP) as a lossy WebP at quality 90.
QByteArray PhotographLikeWebp()
{
    const QImage image = PhotographLikePicture().scaled(kPhotoWidth / 2, kPhotoHeight / 2);
    uint8_t* out = nullptr;
    const size_t size = WebPEncodeBGRA(image.constBits(), image.width(), image.height(),
                                       int(image.bytesPerLine()), 90, &out);
    QByteArray webp(reinterpret_cast<const char*>(out), qsizetype(size));
    WebPFree(out);
    return webp;
}

// The least work that puts the same file on the screen: read, decode at the same scale (the one
// the fit needs) into a kept buffer, scale onto the screen.
class Floor {
public:
    Floor() : decoder_(tjInitDecompress()) {}
    ~Floor() { tjDestroy(decoder_); }

    bool show(const QString& path, int orientation, PhotoFit fit, QImage& screen)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray data = file.readAll();
        if (data.startsWith("RIFF"))
            return showWebp(data, fit, screen);
        const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
        const auto length = static_cast<unsigned long>(data.size());
        int w = 0, h = 0, subsampling = 0, colourspace = 0;
        if (tjDecompressHeader3(decoder_, bytes, length, &w, &h, &subsampling, &colourspace) != 0)
            return false;
        const QSize size = JpegDecodeSize(QSize(w, h), screen.size(), orientation, fit);
        if (decoded_.size() != size)
            decoded_ = QImage(size, QImage::Format_RGB32);
        if (tjDecompress2(decoder_, bytes, length, decoded_.bits(), size.width(),
                          int(decoded_.bytesPerLine()), size.height(), TJPF_BGRX, 0) != 0)
            return false;
        ScaleInto(decoded_, screen, Rect{0, 0, screen.width(), screen.height()});
        return true;
    }

private:
    bool showWebp(const QByteArray& data, PhotoFit fit, QImage& screen)
    {
        WebPDecoderConfig config;
        if (!WebPInitDecoderConfig(&config) ||
            WebPGetFeatures(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()),
                            &config.input) != VP8_STATUS_OK)
            return false;
        const QSize stored(config.input.width, config.input.height);
        const QSize size = CoveringSize(stored, screen.size(), 1, fit);
        if (decoded_.size() != size)
            decoded_ = QImage(size, QImage::Format_RGB32);
        config.options.use_scaling = size != stored;
        config.options.scaled_width = size.width();
        config.options.scaled_height = size.height();
        config.output.colorspace = MODE_BGRA;
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = decoded_.bits();
        config.output.u.RGBA.stride = int(decoded_.bytesPerLine());
        config.output.u.RGBA.size = size_t(decoded_.sizeInBytes());
        if (WebPDecode(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()),
                       &config) != VP8_STATUS_OK)
            return false;
        ScaleInto(decoded_, screen, Rect{0, 0, screen.width(), screen.height()});
        return true;
    }

    tjhandle decoder_;
    QImage decoded_;
};

void BM_PhotoReadyToShow(benchmark::State& state)
{
    const PhotoFit fit = state.range(0) == 1 ? PhotoFit::Fill : PhotoFit::Whole;
    const int orientation = int(state.range(1));
    const bool webp = state.range(2) == 1;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo"));
    {
        const QByteArray encoded = webp ? PhotographLikeWebp() : PhotographLikeJpeg(orientation);
        QFile file(path);
        if (encoded.isEmpty() || !file.open(QIODevice::WriteOnly) ||
            file.write(encoded) != encoded.size()) {
            state.SkipWithError("cannot make the photograph");
            return;
        }
        state.counters["file_mb"] = double(encoded.size()) / (1024 * 1024);
    }
    Bitmap screen(kScreen.width(), kScreen.height());
    QImage floorScreen(kScreen, QImage::Format_RGB32);
    Floor floor;
    Cost ready, least;
    int photographs = 0;
    for (auto _ : state) {
        bool ok = true;
        ready += Measure([&] {
            try {
                const DecodedPhoto photo = DecodePhoto(path, kScreen, kLimit, fit);
                FramePhoto(photo.image, screen, fit, true, false, false, {});
            } catch (const PhotoError&) {
                ok = false;
            }
        });
        least += Measure([&] { ok = floor.show(path, orientation, fit, floorScreen) && ok; });
        if (!ok) {
            state.SkipWithError("a photograph cannot be decoded");
            return;
        }
        ++photographs;
        benchmark::DoNotOptimize(screen.image().constBits());
        benchmark::DoNotOptimize(floorScreen.constBits());
    }
    state.counters["ready_ms"] = ready.wallMs / photographs;
    state.counters["ready_cpu_ms"] = ready.cpuMs / photographs;
    state.counters["floor_ms"] = least.wallMs / photographs;
    state.counters["floor_cpu_ms"] = least.cpuMs / photographs;
    state.counters["ratio"] = ready.wallMs / least.wallMs;
    state.counters["ratio_cpu"] = ready.cpuMs / least.cpuMs;
    state.SetLabel(std::string(webp ? "WebP, " : "JPEG, ") +
                   (fit == PhotoFit::Fill ? "fill" : "whole, backdrop") +
                   (orientation == 1 ? "" : ", turned upright"));
}
BENCHMARK(BM_PhotoReadyToShow)
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Args({0, 6, 0})
    ->Args({1, 6, 0})
    ->Args({0, 1, 1})
    ->Args({1, 1, 1})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

} // namespace
