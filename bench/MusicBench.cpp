// What starting the music costs the user-interface thread (it runs just before the first
// picture), and what the background load of the synthesizer costs that thread instead.
#include "platform/audio/DetachedTeardown.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/OfflineAudioOutput.h"
#include "platform/audio/SynthEngine.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

// The player's timers need an application object on this thread.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "halverin_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// The first built-in song, as a file (the player opens files).
class SongFile {
public:
    SongFile()
    {
        QFile song(QStringLiteral(":/MID/SONG1"));
        path_ = dir_.filePath(QStringLiteral("song.mid"));
        ok_ = song.open(QIODevice::ReadOnly) && song.copy(path_);
    }
    bool ok() const { return ok_; }
    const QString& path() const { return path_; }

private:
    QTemporaryDir dir_;
    QString path_;
    bool ok_ = false;
};

std::unique_ptr<MediaPlayer> NewPlayer()
{
    return std::make_unique<MediaPlayer>(std::make_unique<OfflineAudioOutput>());
}

// The first song of a show: a fresh player, whose open starts the synthesizer's load.
void BM_StartMusicFirstSong(benchmark::State& state)
{
    EnsureApplication();
    SongFile song;
    if (!song.ok()) {
        state.SkipWithError("no built-in song");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto player = NewPlayer();
        player->setFileName(song.path());
        state.ResumeTiming();
        const bool started = player->open() && player->play();
        benchmark::DoNotOptimize(started);
        state.PauseTiming();
        player.reset();
        // The load goes on in its teardown: let it finish before the next one begins.
        if (!WaitForDetachedTeardowns(std::chrono::seconds(30))) {
            state.SkipWithError("the synthesizer's teardown did not finish");
            return;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartMusicFirstSong)->Unit(benchmark::kMillisecond)->Iterations(20);

// Every later song: the synthesizer is loaded, open and play start the song at once.
void BM_StartNextSong(benchmark::State& state)
{
    EnsureApplication();
    SongFile song;
    auto player = NewPlayer();
    player->setFileName(song.path());
    player->prepare();
    while (!player->synthReady())
        QCoreApplication::processEvents();
    for (auto _ : state) {
        const bool started = player->open() && player->play();
        benchmark::DoNotOptimize(started);
        state.PauseTiming();
        player->close();
        QCoreApplication::processEvents(); // deliver the notice
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartNextSong)->Unit(benchmark::kMillisecond);

// The synthesizer with its sound font: the work kept off the user-interface thread.
void BM_LoadSynthesizer(benchmark::State& state)
{
    OfflineAudioOutput output;
    for (auto _ : state) {
        auto engine = SynthEngine::Create(output);
        if (!engine) {
            state.SkipWithError("no sound font");
            return;
        }
        benchmark::DoNotOptimize(engine.get());
    }
}
BENCHMARK(BM_LoadSynthesizer)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
