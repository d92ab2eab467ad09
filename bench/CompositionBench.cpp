// Composing the next screen at 1920 x 1080 (PreparePicture: decoding and stretching or placing)
// against its anchor, the least work that yields the same screen: TurboJPEG decoding into one
// buffer and libyuv's bilinear scaler straight into the screen-sized image. Both run over all
// twenty photographs in turn, interleaved, and are timed by wall clock and by the processor time
// of every thread of the process. The counters give the costs per picture and their ratios
// (goal: ratio <= 1.3).
#include "BenchSupport.h"

#include "common/ProductFacts.h"
#include "saver/SaverSlideshow.h"

#include <libyuv/scale_argb.h>
#include <turbojpeg.h>

#include <benchmark/benchmark.h>

namespace {

// Reads and decodes a file and scales it onto screen, nothing else.
class Anchor {
public:
    Anchor() : decoder_(tjInitDecompress()), decoded_(kPictureWidth, kPictureHeight, QImage::Format_RGB32) {}
    ~Anchor() { tjDestroy(decoder_); }

    bool compose(const QString& fileName, QImage& screen)
    {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray data = file.readAll();
        const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
        if (tjDecompress2(decoder_, bytes, static_cast<unsigned long>(data.size()), decoded_.bits(),
                          kPictureWidth, int(decoded_.bytesPerLine()), kPictureHeight, TJPF_BGRA,
                          0) != 0)
            return false;
        return libyuv::ARGBScale(decoded_.constBits(), int(decoded_.bytesPerLine()), kPictureWidth,
                                 kPictureHeight,
                                 screen.bits(), int(screen.bytesPerLine()), screen.width(),
                                 screen.height(), libyuv::kFilterBilinear) == 0;
    }

private:
    tjhandle decoder_;
    QImage decoded_;
};

void BM_CompositionAgainstAnchor(benchmark::State& state)
{
    QTemporaryDir dir;
    const QStringList files = PhotographFiles(dir);
    if (files.isEmpty()) {
        state.SkipWithError("no embedded photographs");
        return;
    }
    SaverSettings settings;
    settings.StretchImagesToFit = true; // the anchor scales too
    settings.RandomImagePosition = false;
    settings.ShowFlag = false;
    IdleTimer timer;
    RandomGenerator rng;
    SaverSlideshow show(
        settings, timer, rng, [&](int n) { return files[n - 1]; }, [] {});
    show.Begin(1920, 1080);
    Anchor anchor;
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(Qt::black);

    Cost prepare, least;
    int pictures = 0;
    for (auto _ : state) {
        for (const QString& file : files) {
            prepare += Measure([&] { show.PreparePicture(file); });
            bool ok = true;
            least += Measure([&] { ok = anchor.compose(file, screen); });
            if (!ok) {
                state.SkipWithError("the anchor cannot decode a photograph");
                return;
            }
            ++pictures;
        }
        benchmark::DoNotOptimize(show.nextScreen().image().constBits());
        benchmark::DoNotOptimize(screen.constBits());
    }
    state.counters["prepare_ms"] = prepare.wallMs / pictures;
    state.counters["prepare_cpu_ms"] = prepare.cpuMs / pictures;
    state.counters["anchor_ms"] = least.wallMs / pictures;
    state.counters["anchor_cpu_ms"] = least.cpuMs / pictures;
    state.counters["ratio"] = prepare.wallMs / least.wallMs;
    state.counters["ratio_cpu"] = prepare.cpuMs / least.cpuMs;
    state.SetLabel("stretched");
}
BENCHMARK(BM_CompositionAgainstAnchor)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
