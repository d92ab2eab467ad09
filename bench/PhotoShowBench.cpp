// The show's memory over 300 of the user's photographs of mixed sizes, up to 24 megapixels
// (JPEG, PNG, WebP), at 1920 x 1080, each decoded, turned, framed whole with the blurred
// backdrop on a helper thread and revealed by the show's own cycle. The counters give the
// process's resident memory after the first photograph, its peak while the photographs are
// shown (helper threads' decoding included), and its spread once the first twenty are shown (goal:
// peak <= 80 MiB, spread <= 2 MiB), and the photographs' cost.
#include "BenchSupport.h"

#include "photos/PhotoFolders.h"
#include "saver/SaverSlideshow.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

#include <benchmark/benchmark.h>

namespace {

// A line of /proc/self/status in MiB: VmRSS (resident now) or VmHWM (the peak).
double StatusMiB(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

double ResidentMiB() { return StatusMiB("VmRSS"); }

// Starts the peak anew (the photographs made for the run are not the show's).
void ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A picture with the detail of a photograph (gradients and fine texture), so that it
// compresses as a photograph does rather than to nothing.
QImage PhotoLike(int w, int h, int seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        unsigned noise = unsigned(seed * 7919 + y * 104729);
        for (int x = 0; x < w; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int n = int((noise >> 24) & 31);
            row[x] = qRgb((x * 255 / w + n + seed * 40) & 255, (y * 255 / h + n) & 255,
                          ((x + y) * 128 / (w + h) + n * 2) & 255);
        }
    }
    return img;
}

// Ten distinct photographs, each under thirty names (hard links): 300 cards.
bool MakeFolder(const QString& folder)
{
    struct Spec {
        int w, h;
        const char* format;
    } const specs[] = {{6000, 4000, "JPG"}, {4000, 6000, "JPG"},  {4000, 3000, "JPG"},
                       {3000, 2000, "JPG"}, {1920, 1080, "JPG"},  {1280, 960, "JPG"},
                       {2400, 1600, "PNG"}, {1600, 1200, "WEBP"}, {800, 1200, "JPG"},
                       {5184, 3456, "JPG"}};
    int seed = 0;
    for (const Spec& s : specs) {
        const QString first = folder + QStringLiteral("/p%1-0.img").arg(seed);
        if (!PhotoLike(s.w, s.h, seed).save(first, s.format, 90))
            return false;
        for (int copy = 1; copy < 30; ++copy) {
            const QString name = folder + QStringLiteral("/p%1-%2.img").arg(seed).arg(copy);
            if (link(QFile::encodeName(first).constData(), QFile::encodeName(name).constData()))
                return false;
        }
        ++seed;
    }
    return true;
}

void BM_PhotoShowMemory(benchmark::State& state)
{
    // As the program does: large images always in memory of their own, returned when freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    QTemporaryDir photos, cache;
    if (!MakeFolder(photos.path())) {
        state.SkipWithError("cannot write the photographs");
        return;
    }
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    SaverSettings settings;
    settings.WaitBetweenFrames = 0;
    settings.TransEffects = QStringLiteral("1111111");
    settings.ShowPictures = QString(kPictureCount, u'1');
    settings.PhotoSource = kUserPhotographs;
    settings.PhotoFolders = JoinPhotoFolders({photos.path()});
    settings.PhotoFit = kFitWhole;
    settings.PhotoBackdrop = true;
    constexpr int kPhotographs = 300;

    for (auto _ : state) {
        state.counters["rss_before_show_MiB"] = ResidentMiB();
        IdleTimer timer;
        RandomGenerator rng;
        SaverSlideshow show(
            settings, timer, rng, [](int) { return QString(); }, [] {});
        show.Begin(1920, 1080);
        std::vector<double> resident;
        ResetPeak();
        const Cost cost = Measure([&] {
            show.AdvanceSlideshow();
            while (int(resident.size()) < kPhotographs) {
                const bool wasRunning =
                    show.engine().phase() == TransitionEngine::Phase::Transition;
                show.engine().onStepTick();
                if (!wasRunning && show.engine().phase() == TransitionEngine::Phase::Pause)
                    QThread::usleep(200); // waiting for the helper thread
                if (wasRunning && show.engine().phase() == TransitionEngine::Phase::Pause)
                    resident.push_back(ResidentMiB());
            }
        });
        const std::vector<double> settled(resident.begin() + 20, resident.end());
        state.counters["rss_first_MiB"] = resident.front();
        state.counters["rss_peak_MiB"] = StatusMiB("VmHWM");
        state.counters["rss_spread_after_20_MiB"] =
            *std::max_element(settled.begin(), settled.end()) -
            *std::min_element(settled.begin(), settled.end());
        state.counters["ms_per_photograph"] = cost.wallMs / kPhotographs;
        state.counters["cpu_ms_per_photograph"] = cost.cpuMs / kPhotographs;
    }
}

} // namespace

BENCHMARK(BM_PhotoShowMemory)->Iterations(1)->Unit(benchmark::kSecond);
