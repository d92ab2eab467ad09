// Composing one picture of the show at 1920 x 1080: JPEG decoding into the decode buffer and
// the placement (scaled with a smooth filter, or copied one to one) on the composition image.
#include "common/JpegDecoder.h"
#include "saver/SaverSlideshow.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
class IdleTimer : public StepTimer {
public:
    void start() override {}
    void stop() override {}
    void setInterval(int) override {}
    int interval() const override { return 0; }
    bool isActive() const override { return false; }
};

// The first embedded photograph as a file, as the show reads it.
QString PhotographFile(QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("picture.jpg"));
    QFile in(QStringLiteral(":/JPG/IMAGE1"));
    QFile out(path);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return {};
    out.write(in.readAll());
    return path;
}

void BM_DecodeJpeg(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = PhotographFile(dir);
    if (file.isEmpty()) {
        state.SkipWithError("no embedded photograph");
        return;
    }
    Bitmap buffer(kPictureWidth, kPictureHeight);
    for (auto _ : state)
        DecodeJpegInto(file, buffer);
}
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);

void BM_PreparePicture(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = PhotographFile(dir);
    if (file.isEmpty()) {
        state.SkipWithError("no embedded photograph");
        return;
    }
    SaverSettings settings;
    settings.StretchImagesToFit = state.range(0) == 1;
    settings.ShowFlag = false;
    IdleTimer timer;
    RandomGenerator rng;
    SaverSlideshow show(settings, timer, rng, [&](int) { return file; }, [] {});
    show.Begin(1920, 1080);
    for (auto _ : state)
        show.PreparePicture(file);
    state.SetLabel(settings.StretchImagesToFit ? "stretched" : "top-left");
}
BENCHMARK(BM_PreparePicture)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
} // namespace
