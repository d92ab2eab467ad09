// The photograph catalogue at 100,000 files (100 folders of 1,000, each file the first bytes of
// a photograph, and one other file per folder): walking the tree cold (every file opened and
// sniffed) and warm (the index's records: nothing opened), writing and reading the index, the
// time from a library's start to its first photograph with and without an index, stopping a
// library in the middle of its walk, and a deal from the shared deck of 100,000 cards.
//
// Memory: "peak_mib" is the rise of the process's peak resident size during one run (the peak
// is reset before it), "held_mib" what the result keeps on the heap. The tree lies in the
// temporary folder: point TMPDIR at a disk for times that include one.
#include "photos/PhotoCacheFile.h"
#include "photos/PhotoDeck.h"
#include "photos/PhotoFinder.h"
#include "photos/PhotoIndex.h"
#include "photos/PhotoLibrary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <malloc.h>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kFolders = 100;
constexpr int kPerFolder = 1000;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The tree, made once for every benchmark of the run.
struct Tree {
    QTemporaryDir dir;
    QString root;
    bool ok = false;

    Tree()
    {
        root = dir.filePath(QStringLiteral("photos"));
        const char* heads[] = {"\xFF\xD8\xFF\xE0",
                               "\x89PNG\r\n\x1A\n",
                               "RIFF\0\0\0\0WEBPVP8 ",
                               "BM\0\0\0\0\0\0\0\0\0\0\0\0",
                               "GIF89a",
                               "II*\0"};
        const int headSizes[] = {4, 8, 16, 14, 6, 4};
        for (int f = 0; f < kFolders; ++f) {
            const QByteArray folder = QFile::encodeName(root) + "/year " +
                                      QByteArray::number(2000 + f / 10) + "/album " +
                                      QByteArray::number(f);
            if (!QDir().mkpath(QFile::decodeName(folder)))
                return;
            for (int i = 0; i <= kPerFolder; ++i) {
                const bool other = i == kPerFolder;
                const QByteArray name =
                    folder +
                    (other ? QByteArray("/notes.txt")
                           : "/IMG_" + QByteArray::number(i).rightJustified(5, '0') + ".jpg");
                QByteArray bytes = other ? QByteArray("not a photograph at all")
                                         : QByteArray(heads[i % 6], headSizes[i % 6]);
                bytes.append(32 - bytes.size(), '\0');
                const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != 32 ||
                    ::close(fd) != 0)
                    return;
            }
        }
        ok = true;
    }
};

Tree& tree()
{
    static Tree made;
    return made;
}

// The peak resident size, reset to the present size.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double peakMiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

double currentMiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

double heapMiB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

QList<PhotoRecord> walkAll(const QList<PhotoRecord>& known, PhotoWalkCounts* counts)
{
    PhotoFinder finder({tree().root}, true);
    finder.SetKnown(PhotoRecordTable(known));
    QList<PhotoRecord> found;
    std::atomic<bool> cancel = false;
    finder.Walk(cancel, [&](QList<PhotoRecord>&& batch) { found.append(std::move(batch)); });
    if (counts)
        *counts = finder.Counts();
    return found;
}

bool treeReady(benchmark::State& state)
{
    if (!tree().ok)
        state.SkipWithError("cannot make the tree of 100,000 files");
    return tree().ok;
}

// Runs work once with the memory watched: the rise of the peak resident size during it and the
// heap it leaves held (work's result kept until the measure is taken).
template <typename Work> void measureMemory(benchmark::State& state, Work&& work)
{
    const double heapBefore = heapMiB();
    resetPeak();
    const double before = currentMiB();
    const auto result = work();
    state.counters["peak_mib"] = peakMiB() - before;
    state.counters["held_mib"] = heapMiB() - heapBefore;
    benchmark::DoNotOptimize(result);
}

void walk(benchmark::State& state, bool warm)
{
    if (!treeReady(state))
        return;
    const QList<PhotoRecord> known = warm ? walkAll({}, nullptr) : QList<PhotoRecord>();
    PhotoWalkCounts counts;
    measureMemory(state, [&] { return walkAll(known, &counts); });
    qsizetype found = 0;
    for (auto _ : state)
        found = walkAll(known, &counts).size();
    state.counters["photos"] = double(found);
    state.counters["opened"] = double(counts.opened);
    if (found != qsizetype(kFolders) * kPerFolder)
        state.SkipWithError("the walk did not find every photograph");
}

void BM_CatalogueWalkCold(benchmark::State& state) { walk(state, false); }

void BM_CatalogueWalkWarm(benchmark::State& state) { walk(state, true); }

void BM_CatalogueIndexWrite(benchmark::State& state)
{
    if (!treeReady(state))
        return;
    QTemporaryDir cache;
    const QList<PhotoRecord> records = walkAll({}, nullptr);
    const PhotoIndex index(cache.path(), {tree().root}, true);
    measureMemory(state, [&] { return index.Write(records); });
    for (auto _ : state)
        if (!index.Write(records))
            state.SkipWithError("cannot write the index");
    state.counters["file_mib"] = double(QFileInfo(index.FilePath()).size()) / (1024.0 * 1024.0);
}

void BM_CatalogueIndexRead(benchmark::State& state)
{
    if (!treeReady(state))
        return;
    QTemporaryDir cache;
    const QList<PhotoRecord> records = walkAll({}, nullptr);
    const PhotoIndex index(cache.path(), {tree().root}, true);
    if (!index.Write(records)) {
        state.SkipWithError("cannot write the index");
        return;
    }
    measureMemory(state, [&] { return index.Read(); });
    for (auto _ : state) {
        const std::optional<QList<PhotoRecord>> read = index.Read();
        if (!read || read->size() != records.size())
            state.SkipWithError("the index did not read back");
    }
    state.counters["records"] = double(records.size());
}

// From the library's construction to its first photograph, then the destructor in the middle
// of the walk. With an index (warm) the photograph comes from it; without (cold) from the walk.
void firstPhotograph(benchmark::State& state, bool warm)
{
    if (!treeReady(state))
        return;
    QTemporaryDir cache;
    if (warm) {
        PhotoLibrary library({tree().root}, true, {}, cache.path());
        library.Start();
        while (!library.Finished())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    double firstMs = 0, stopMs = 0, startMs = 0;
    qint64 walkingAtStop = 0;
    for (auto _ : state) {
        if (!warm)
            for (const QString& name : QDir(cache.path()).entryList(QDir::Files))
                QFile::remove(cache.filePath(name));
        const auto start = Clock::now();
        auto library = std::make_unique<PhotoLibrary>(QStringList{tree().root}, true, QList<int>{},
                                                      cache.path());
        library->Start();
        startMs += msSince(start);
        std::optional<PhotoCard> card = library->Deal();
        while (!card && msSince(start) < 60'000) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            card = library->Deal();
        }
        firstMs += msSince(start);
        if (!card || card->builtIn != 0)
            state.SkipWithError("no photograph dealt");
        walkingAtStop += library->Finished() ? 0 : 1;
        const auto stop = Clock::now();
        library.reset();
        stopMs += msSince(stop);
    }
    const double runs = double(state.iterations());
    state.counters["start_ms"] = startMs / runs;
    state.counters["first_photo_ms"] = firstMs / runs;
    state.counters["stop_mid_walk_ms"] = stopMs / runs;
    state.counters["stopped_mid_walk"] = double(walkingAtStop) / runs;
}

void BM_CatalogueFirstPhotographWarm(benchmark::State& state) { firstPhotograph(state, true); }

void BM_CatalogueFirstPhotographCold(benchmark::State& state) { firstPhotograph(state, false); }

// One deal from the deck file shared by the shows, with 100,000 cards.
void BM_CatalogueDealShared(benchmark::State& state)
{
    QTemporaryDir cache;
    QList<PhotoCard> cards;
    for (int i = 0; i < kFolders * kPerFolder; ++i)
        cards.append(PhotoCard{0, QStringLiteral("/home/someone/Pictures/year %1/IMG_%2.jpg")
                                      .arg(i / 1000)
                                      .arg(i % 1000, 5, 10, QLatin1Char('0'))});
    PhotoDeck deck(1);
    const auto update = Clock::now();
    deck.Update(cards);
    state.counters["update_ms"] = msSince(update);
    const QString file = cache.filePath(QStringLiteral("deck"));
    for (auto _ : state)
        benchmark::DoNotOptimize(deck.DealShared(file));
    state.counters["file_mib"] = double(QFileInfo(file).size()) / (1024.0 * 1024.0);
}

} // namespace

BENCHMARK(BM_CatalogueWalkCold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CatalogueWalkWarm)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CatalogueIndexWrite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CatalogueIndexRead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CatalogueFirstPhotographWarm)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CatalogueFirstPhotographCold)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CatalogueDealShared)->Unit(benchmark::kMillisecond);
