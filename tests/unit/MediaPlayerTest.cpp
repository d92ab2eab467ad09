#include "MusicTestSupport.h"
#include "ScopedEnvironment.h"
#include "platform/audio/DetachedTeardown.h"
#include "platform/audio/FluidSynthLibrary.h"
#include "platform/audio/FluidSynthQuiet.h"
#include "platform/audio/LiveAudioOutput.h"
#include "platform/audio/MidiFile.h"
#include "platform/audio/SynthEngine.h"

#include "tests/unit/ChildMode.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fluidsynth.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace miditest;

namespace {

QByteArray WithTrack(const QByteArray& events, int format = 0, int tracks = 1,
                     int division = kDivision)
{
    return Header(format, tracks, division) + Chunk("MTrk", events);
}

// Two seconds of piano: long enough that FluidSynth's player is still playing it after the
// first rendered block, if it could load it.
QByteArray TwoSecondSong() { return Song({{0, 2 * kTicksPerSecond, 60}}); }

// What FluidSynth's own MIDI player makes of the data: true when it loads and plays it.
bool FluidSynthPlays(const QByteArray& data)
{
    SilenceSoundLibraries(*LoadFluidSynth());
    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = new_fluid_synth(settings);
    fluid_player_t* player = new_fluid_player(synth);
    fluid_player_add_mem(player, data.constData(), size_t(data.size()));
    fluid_player_play(player);
    std::vector<float> left(512), right(512);
    fluid_synth_write_float(synth, 512, left.data(), 0, 1, right.data(), 0, 1);
    const bool playing = fluid_player_get_status(player) == FLUID_PLAYER_PLAYING;
    delete_fluid_player(player);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return playing;
}

struct MidiCase {
    const char* name;
    QByteArray data;
    bool valid;
};

std::vector<MidiCase> MidiCases()
{
    const QByteArray song = TwoSecondSong();
    const QByteArray events = TrackEvents({{0, 2 * kTicksPerSecond, 60}}, 0);
    const QByteArray note = QByteArray::fromHex("00903c64");
    const QByteArray tail = VarLen(2 * kTicksPerSecond) + QByteArray::fromHex("803c0000ff2f00");
    QByteArray rmid = QByteArray("RMID") + "data" + QByteArray(4, 0) + song;
    qToLittleEndian<quint32>(quint32(song.size()), rmid.data() + 8);
    rmid = QByteArray("RIFF") + QByteArray(4, 0) + rmid;
    return {
        {"plain song", song, true},
        {"running status",
         WithTrack(QByteArray::fromHex("00903c64") + QByteArray::fromHex("00406400") +
                   VarLen(2 * kTicksPerSecond) + QByteArray::fromHex("3c00004000ff2f00")),
         true},
        {"system exclusive and text",
         WithTrack(QByteArray::fromHex("00f0057e7f0901f7") + QByteArray::fromHex("ff0103616263") +
                   note + tail),
         true},
        {"format 1, two tracks",
         Header(1, 2) + Chunk("MTrk", QByteArray::fromHex("00ff510307a12000ff2f00")) +
             Chunk("MTrk", events),
         true},
        {"no end-of-track event",
         WithTrack(note + VarLen(2 * kTicksPerSecond) + QByteArray::fromHex("803c00")), true},
        {"RIFF RMID wrapper", rmid, true},
        {"empty", QByteArray(), false},
        {"text", QByteArray("this is not a song at all, just some text"), false},
        {"header only", Header(0, 1), false},
        {"cut inside the track", song.left(song.size() - 5), false},
        {"SMPTE time division", WithTrack(events, 0, 1, 0xE728), false},
        {"header length 7",
         QByteArray("MThd") + BigEndian(7, 4) +
             QByteArray::fromHex("00000001"
                                 "01e000") +
             Chunk("MTrk", events),
         false},
        {"format 3", WithTrack(events, 3), false},
        {"more tracks announced than present", WithTrack(events, 1, 2), false},
        {"chunk of another type first",
         Header(0, 1) + Chunk("XFIH", QByteArray(8, 'x')) + Chunk("MTrk", events), false},
        {"tempo of two bytes", WithTrack(QByteArray::fromHex("00ff5102a120") + note + tail), false},
        {"end of track with data",
         WithTrack(note + VarLen(2 * kTicksPerSecond) + QByteArray::fromHex("803c00") +
                   QByteArray::fromHex("00ff2f0100")),
         false},
        {"system common status",
         WithTrack(QByteArray::fromHex("00f1") + QByteArray::fromHex("00") + note + tail), false},
        {"running status before any status", WithTrack(QByteArray::fromHex("003c64") + tail),
         false},
        {"five-byte delta time", WithTrack(QByteArray::fromHex("8080808000") + note.mid(1) + tail),
         false},
    };
}

// What `action` writes to the process's standard error, at the descriptor level (libraries write
// there directly).
QByteArray CaptureStandardError(const std::function<void()>& action)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("stderr"));
    fflush(stderr);
    const int saved = dup(2);
    const int capture = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(capture, 2);
    action();
    fflush(stderr);
    dup2(saved, 2);
    ::close(capture);
    ::close(saved);
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(capture failed)");
}

} // namespace

// With no sound server and no ALSA device to open, the live output gives up, and neither
// FluidSynth nor the ALSA library writes to the terminal the saver was started from.
TEST(LiveAudioOutputTest, FailsQuietlyWithoutASoundDevice)
{
    ScopedEnv pulse("PULSE_SERVER", QByteArray("unix:/nonexistent/halverin-test"));
    ScopedEnv pipewire("PIPEWIRE_REMOTE", QByteArray("halverin-no-such-remote"));
    OfflineAudioOutput offline;
    auto engine = SynthEngine::Create(offline);
    ASSERT_TRUE(engine);
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setstr(settings, "audio.alsa.device", "halverin_no_such_pcm");
    LiveAudioOutput live;
    const QByteArray printed =
        CaptureStandardError([&] { EXPECT_FALSE(live.start(settings, *engine)); });
    EXPECT_TRUE(printed.isEmpty()) << printed.toStdString();
    EXPECT_FALSE(live.failed());
    delete_fluid_settings(settings);
}

// Whether a live output can exist is judged from the sound servers' sockets and from whether
// ALSA's default playback device opens, without FluidSynth: a default that only the ALSA
// configuration defines counts too. Each case runs in a process of its own, as the ALSA
// library reads its configuration once per process.
TEST(LiveAudioOutputTest, IsAvailableWithASoundServerOrAnAlsaDefaultThatOpens)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray noCard = "pcm.!default { type hw card 57 }\n";
    const QByteArray nullDevice = "pcm.!default { type null }\n";
    const QByteArray fileDevice = "pcm.!default { type file slave.pcm \"null\" file \"" +
                                  QFile::encodeName(dir.filePath(QStringLiteral("sound.raw"))) +
                                  "\" format \"raw\" }\n";
    const QString socket = dir.filePath(QStringLiteral("socket"));
    ASSERT_TRUE(WriteFile(socket, QByteArray()));
    const QByteArray named = "unix:" + QFile::encodeName(socket);
    const QByteArray missing = "unix:" + QFile::encodeName(dir.filePath(QStringLiteral("gone")));
    struct Case {
        const char* what;
        QByteArray asoundrc;
        QByteArray pulseServer, pipewireRemote; // empty: not set
        bool userPulseSocket, pipewireSocket;
        bool available;
    } cases[] = {
        {"nothing", noCard, {}, {}, false, false, false},
        {"named pulse socket missing", noCard, missing, {}, true, false, false},
        {"named pulse socket", noCard, named, {}, false, false, true},
        {"pulse over the network", noCard, "tcp:localhost:4713", {}, false, false, true},
        {"user's pulse socket", noCard, {}, {}, true, false, true},
        {"pipewire socket", noCard, {}, {}, false, true, true},
        {"named pipewire socket missing", noCard, {}, "elsewhere", false, true, false},
        {"ALSA default a null device", nullDevice, {}, {}, false, false, true},
        {"ALSA default a file", fileDevice, {}, {}, false, false, true},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString home = dir.filePath(QStringLiteral("home%1").arg(++number));
        const QString runtime = home + QStringLiteral("/run");
        ASSERT_TRUE(QDir().mkpath(runtime + QStringLiteral("/pulse")));
        ASSERT_TRUE(WriteFile(home + QStringLiteral("/.asoundrc"), c.asoundrc));
        if (c.userPulseSocket) {
            ASSERT_TRUE(WriteFile(runtime + QStringLiteral("/pulse/native"), QByteArray()));
        }
        if (c.pipewireSocket) {
            ASSERT_TRUE(WriteFile(runtime + QStringLiteral("/pipewire-0"), QByteArray()));
        }
        QProcess child;
        StartChildMode(
            child, "live-output-available",
            {{QStringLiteral("HOME"), home},
             {QStringLiteral("XDG_RUNTIME_DIR"), runtime},
             {QStringLiteral("PULSE_SERVER"), QString::fromLocal8Bit(c.pulseServer)},
             {QStringLiteral("PIPEWIRE_REMOTE"), QString::fromLocal8Bit(c.pipewireRemote)},
             {QStringLiteral("PIPEWIRE_RUNTIME_DIR"), QString()},
             {QStringLiteral("ALSA_CONFIG_PATH"), QString()}});
        ASSERT_TRUE(child.waitForFinished(30000));
        const QByteArray said = child.readAll().trimmed();
        EXPECT_EQ(said.toStdString(), c.available ? "available" : "not available");
    }
}

TEST(SynthEngineTest, StartsNothingWithoutAnAvailableOutput)
{
    class CountingOutput : public OfflineAudioOutput {
    public:
        bool available() const override { return isAvailable; }
        bool start(fluid_settings_t* settings, SynthEngine& engine) override
        {
            ++starts;
            return canStart && OfflineAudioOutput::start(settings, engine);
        }
        bool isAvailable = true;
        bool canStart = true;
        int starts = 0;
    };
    CountingOutput unavailable;
    unavailable.isAvailable = false;
    EXPECT_FALSE(SynthEngine::Create(unavailable));
    EXPECT_EQ(unavailable.starts, 0);

    CountingOutput refusing;
    refusing.canStart = false;
    EXPECT_FALSE(SynthEngine::Create(refusing));
    EXPECT_EQ(refusing.starts, 1);

    CountingOutput working;
    auto engine = SynthEngine::Create(working);
    ASSERT_TRUE(engine);
    EXPECT_EQ(working.starts, 1);
    EXPECT_TRUE(working.started());
    engine.reset();
    EXPECT_FALSE(working.started()); // the engine stops its output before it goes
}

// The check made at open time must reject exactly what FluidSynth's player would fail to load
// on the sound thread, where the failure could only show as a song that never sounds.
TEST(MidiFileTest, AcceptsWhatFluidSynthLoadsAndRejectsTheRest)
{
    for (const MidiCase& c : MidiCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InspectMidiFile(c.data).valid, c.valid);
        EXPECT_EQ(FluidSynthPlays(StandardMidiData(c.data)), c.valid);
    }
}

// Rejected although FluidSynth would take them: they would play nothing or stop its clock.
TEST(MidiFileTest, RejectsSongsWithoutTracksOrWithTempoZero)
{
    EXPECT_FALSE(InspectMidiFile(Header(0, 0)).valid);
    EXPECT_FALSE(InspectMidiFile(WithTrack(QByteArray::fromHex("00ff5103000000") +
                                           QByteArray::fromHex("00903c64") +
                                           QByteArray::fromHex("60803c00")))
                     .valid);
}

TEST(MidiFileTest, MeasuresLengthWithTempoChangesFromAnyTrack)
{
    // 960 ticks at 120 bpm (1 s), then the tempo halves for the next 960 ticks (2 s).
    const QByteArray conductor = QByteArray::fromHex("00ff510307a120") + VarLen(960) +
                                 QByteArray::fromHex("ff51030f4240") +
                                 QByteArray::fromHex("00ff2f00");
    const QByteArray melody = TrackEvents({{0, 1920, 60}, {0, 100, 64}}, 0);
    const MidiFileSummary summary =
        InspectMidiFile(Header(1, 2) + Chunk("MTrk", conductor) + Chunk("MTrk", melody));
    ASSERT_TRUE(summary.valid);
    EXPECT_EQ(summary.tracks, 2);
    EXPECT_EQ(summary.notes, 2);
    EXPECT_NEAR(summary.durationSeconds, 3.0, 1e-9);
}

// A player whose output's stop never returns, in a process of its own: prints how long the
// player took to go, then ends the process the ordinary way (exit, with its exit-time
// clean-up) while the teardown still hangs.
int PlayerWhoseOutputNeverStops()
{
    int argc = 1;
    char name[] = "unit_tests";
    char* argv[] = {name, nullptr};
    {
        QCoreApplication app(argc, argv);
        QTemporaryDir dir;
        const QString song = dir.filePath(QStringLiteral("song.mid"));
        auto output = std::make_unique<TestAudioOutput>();
        TestAudioOutput& out = *output;
        out.stopHold->on = true; // for good
        auto player = std::make_unique<MediaPlayer>(std::move(output));
        player->setFileName(song);
        if (!WriteFile(song, HeldChord(10)) || !player->open() || !WaitForSynth(*player) ||
            !player->play()) {
            std::printf("no synthesizer\n");
            return 2;
        }
        RenderFor(*player, out, 0.2);
        QElapsedTimer clock;
        clock.start();
        player.reset();
        std::printf("player gone after %lld ms\n", static_cast<long long>(clock.elapsed()));
        std::fflush(stdout);
    }
    std::exit(0);
}

const bool neverStopsRegistered =
    RegisterChildMode("output-never-stops", [] { return PlayerWhoseOutputNeverStops(); });

// Says whether a live output could exist in this process's environment.
const bool liveOutputAvailableRegistered = RegisterChildMode("live-output-available", [] {
    std::printf(LiveAudioOutput().available() ? "available\n" : "not available\n");
    return 0;
});

class MediaPlayerTest : public ::testing::Test {
protected:
    QString file(const QString& name, const QByteArray& data)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(WriteFile(path, data));
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(MediaPlayerTest, OpenFailsQuietlyOnWhatCannotPlay)
{
    QDir(dir.path()).mkdir("x.mid");
    const QString fifo = dir.filePath("pipe.mid");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        const char* name;
        QString path;
        MediaPlayer::DeviceType type = MediaPlayer::DeviceType::AutoSelect;
    };
    const Case cases[] = {
        {"missing file", dir.filePath("missing.mid")},
        {"directory named x.mid", dir.filePath("x.mid")},
        {"named pipe", fifo},
        {"empty file", file("empty.mid", {})},
        {"corrupt file", file("corrupt.mid", TwoSecondSong().left(30))},
        {"text file", file("notes.mid", "not a song")},
        {"song with a foreign extension", file("song.wav", TwoSecondSong())},
        {"song without extension", file("song", TwoSecondSong())},
        {"sequencer given a text file", file("notes.txt", "not a song"),
         MediaPlayer::DeviceType::Sequencer},
    };
    OfflinePlayer p;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.player->setDeviceType(c.type);
        p.player->setFileName(c.path);
        EXPECT_FALSE(p.player->open());
        EXPECT_EQ(p.player->mode(), MediaPlayer::Mode::NotReady);
        EXPECT_FALSE(p.player->play());
    }
    SettleEvents();
    EXPECT_EQ(p.notices, 0);
}

TEST_F(MediaPlayerTest, OpensMidiSongsByExtensionOrAsSequencer)
{
    struct Case {
        const char* name;
        QString path;
        MediaPlayer::DeviceType type = MediaPlayer::DeviceType::AutoSelect;
    };
    const Case cases[] = {
        {".mid", file("a.mid", TwoSecondSong())},
        {".MID in capitals", file("B.MID", TwoSecondSong())},
        {".midi", file("c.midi", TwoSecondSong())},
        {".rmi", file("d.rmi", MidiCases()[5].data)},
        {"sequencer with another extension", file("e.dat", TwoSecondSong()),
         MediaPlayer::DeviceType::Sequencer},
    };
    OfflinePlayer p;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.player->setDeviceType(c.type);
        p.player->setFileName(c.path);
        EXPECT_TRUE(p.player->open());
        EXPECT_EQ(p.player->mode(), MediaPlayer::Mode::Stopped);
    }
}

// Every playback that play() started ends with exactly one notice, delivered later through the
// event loop, never inside the call that ended it.
TEST_F(MediaPlayerTest, EveryWayAPlaybackEndsGivesExactlyOneNotice)
{
    enum class Ending { Stopped, Closed, Finished, DeviceLost, NoSynthesizer };
    struct Case {
        const char* name;
        Ending ending;
        QByteArray song;
        MediaPlayer::Mode modeAfter;
    };
    const Case cases[] = {
        {"stopped", Ending::Stopped, HeldChord(10), MediaPlayer::Mode::Stopped},
        {"closed", Ending::Closed, HeldChord(10), MediaPlayer::Mode::NotReady},
        {"finished", Ending::Finished, ShortSong(), MediaPlayer::Mode::Stopped},
        {"sound device lost", Ending::DeviceLost, HeldChord(10), MediaPlayer::Mode::Stopped},
        {"synthesizer unavailable", Ending::NoSynthesizer, HeldChord(10),
         MediaPlayer::Mode::Stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OfflinePlayer p(c.ending == Ending::NoSynthesizer);
        // The synthesizer's failure comes only after the playback was asked for.
        p.startHold->on = c.ending == Ending::NoSynthesizer;
        MediaPlayer& player = *p.player;
        player.setFileName(file("song.mid", c.song));
        ASSERT_TRUE(player.open());
        ASSERT_TRUE(player.play());
        p.startHold->on = false;
        EXPECT_EQ(player.mode(), MediaPlayer::Mode::Playing);
        if (c.ending != Ending::NoSynthesizer) {
            ASSERT_TRUE(WaitForSynth(player));
            RenderFor(player, *p.output, 0.2);
        }
        EXPECT_EQ(p.notices, 0);

        switch (c.ending) {
        case Ending::Stopped:
            player.stop();
            EXPECT_EQ(p.notices, 0) << "the notice must not arrive inside stop()";
            break;
        case Ending::Closed:
            player.close();
            EXPECT_EQ(p.notices, 0) << "the notice must not arrive inside close()";
            break;
        case Ending::DeviceLost:
            p.output->deviceLost = true;
            break;
        case Ending::Finished:
        case Ending::NoSynthesizer:
            break;
        }
        RenderUntil(player, *p.output, 5.0, [&] { return p.notices > 0; });
        SettleEvents();
        RenderFor(player, *p.output, 0.3);
        SettleEvents();
        EXPECT_EQ(p.notices, 1);
        EXPECT_EQ(player.mode(), c.modeAfter);
    }
}

TEST_F(MediaPlayerTest, AfterAFailedOutputNothingMorePlays)
{
    OfflinePlayer lost;
    lost.player->setFileName(file("song.mid", HeldChord(10)));
    ASSERT_TRUE(lost.player->open());
    ASSERT_TRUE(WaitForSynth(*lost.player));
    lost.output->deviceLost = true;
    EXPECT_FALSE(lost.player->play());

    OfflinePlayer noSynth(true);
    noSynth.startHold->on = true; // the synthesizer is still loading in the background
    noSynth.player->setFileName(file("song.mid", HeldChord(10)));
    ASSERT_TRUE(noSynth.player->open()); // not known yet
    ASSERT_TRUE(noSynth.player->play());
    noSynth.startHold->on = false;
    RenderUntil(*noSynth.player, *noSynth.output, 1, [&] { return noSynth.notices > 0; });
    EXPECT_FALSE(noSynth.player->open());
    EXPECT_EQ(noSynth.player->mode(), MediaPlayer::Mode::NotReady);
    SettleEvents();
    EXPECT_EQ(lost.notices + noSynth.notices, 1);
}

TEST_F(MediaPlayerTest, EachPlayAfterAnEndIsANewPlaybackWithItsOwnNotice)
{
    OfflinePlayer p;
    p.player->setFileName(file("short.mid", ShortSong()));
    ASSERT_TRUE(p.player->open());
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(p.player->play());
        EXPECT_TRUE(p.player->play()) << "play while playing starts nothing new";
        RenderUntil(*p.player, *p.output, 5.0, [&] { return p.notices == round; });
        EXPECT_EQ(p.notices, round);
    }
    SettleEvents();
    EXPECT_EQ(p.notices, 3);
}

// A stopped or closed song goes silent at once: no note may ring on after the show.
TEST_F(MediaPlayerTest, StopAndCloseSilenceEveryNoteAtOnce)
{
    for (bool closeIt : {false, true}) {
        SCOPED_TRACE(closeIt ? "close" : "stop");
        OfflinePlayer p;
        p.player->setFileName(file("held.mid", HeldChord(10)));
        ASSERT_TRUE(p.player->open());
        ASSERT_TRUE(WaitForSynth(*p.player));
        ASSERT_TRUE(p.player->play());
        RenderFor(*p.player, *p.output, 1.0);
        const size_t stoppedAt = p.output->samples().size() / 2;
        EXPECT_GT(Rms(p.output->samples(), stoppedAt - 4410, stoppedAt), 0.01)
            << "the chord sounds";
        closeIt ? p.player->close() : p.player->stop();
        RenderFor(*p.player, *p.output, 0.5);
        // Only what the synthesizer had already rendered (less than one 64-frame block) follows.
        EXPECT_LT(Peak(p.output->samples(), stoppedAt + 64), 1e-5) << "nothing rings on";
    }
}

// After the last event FluidSynth's player lets the last notes fade out and then gives the reverb
// two more seconds before it reports the end.
constexpr double kFadeSeconds = 4.0;

TEST_F(MediaPlayerTest, ASongSoundsForItsLengthAndThenEnds)
{
    // Four half-second notes, one after another: two seconds of music.
    std::vector<Note> notes;
    for (int i = 0; i < 4; ++i)
        notes.push_back({i * kTicksPerSecond / 2, kTicksPerSecond / 2, 60 + 2 * i});
    const QByteArray song = Song(notes);
    ASSERT_NEAR(InspectMidiFile(song).durationSeconds, 2.0, 1e-9);

    OfflinePlayer p;
    p.player->setFileName(file("scale.mid", song));
    ASSERT_TRUE(p.player->open());
    ASSERT_TRUE(WaitForSynth(*p.player));
    ASSERT_TRUE(p.player->play());
    const double ended = RenderUntil(*p.player, *p.output, 10, [&] { return p.notices > 0; });
    EXPECT_EQ(p.notices, 1);
    EXPECT_GE(ended, 2.0);
    EXPECT_LE(ended, 2.0 + kFadeSeconds);
    const auto& samples = p.output->samples();
    const int rate = p.output->sampleRate();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(Rms(samples, size_t(i * rate / 2 + rate / 20), size_t((i + 1) * rate / 2)),
                  0.005);
    }
}

// The songs that travel with the saver, played through the real synthesizer and sound font.
TEST_F(MediaPlayerTest, EachBuiltInSongIsAudibleForItsWholeLength)
{
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        QFile resource(QStringLiteral(":/MID/SONG%1").arg(n));
        ASSERT_TRUE(resource.exists()) << "built-in song " << n << " (resources/saver/MID/SONG" << n
                                       << ".mid) is not embedded in this build";
        ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
        const QByteArray data = resource.readAll();
        const MidiFileSummary summary = InspectMidiFile(data);
        ASSERT_TRUE(summary.valid);
        ASSERT_GT(summary.notes, 0);

        OfflinePlayer p;
        p.player->setFileName(file(QStringLiteral("song%1.mid").arg(n), data));
        ASSERT_TRUE(p.player->open());
        ASSERT_TRUE(WaitForSynth(*p.player));
        ASSERT_TRUE(p.player->play());
        const double ended = RenderUntil(*p.player, *p.output, summary.durationSeconds + 20,
                                         [&] { return p.notices > 0; });
        ASSERT_EQ(p.notices, 1) << "the song ends";
        // Long-released instruments (pads, strings) may fade for several seconds.
        EXPECT_GE(ended, summary.durationSeconds);
        EXPECT_LE(ended, summary.durationSeconds + 10);

        // Sound in (almost) every second of the song, and clearly audible overall.
        const auto& samples = p.output->samples();
        const int rate = p.output->sampleRate();
        const int seconds = int(summary.durationSeconds);
        int silentSeconds = 0;
        for (int s = 0; s < seconds; ++s)
            silentSeconds += Rms(samples, size_t(s) * rate, size_t(s + 1) * rate) < 1e-3;
        EXPECT_LE(silentSeconds, std::max(1, seconds / 10)) << "of " << seconds << " seconds";
        EXPECT_GT(Peak(samples), 0.05);
    }
}

// Whatever the synthesizer's threads do, a player goes at once: a load that does not finish, or
// an output whose stop does not return, is left to the player's teardown, which ends the
// synthesizer and its output when they go on.
TEST_F(MediaPlayerTest, GoesAtOnceWhateverItsSynthesizerThreadsDo)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        bool loadHangs;
    };
    for (const Case c : {Case{"load does not finish", true}, Case{"output stop hangs", false}}) {
        SCOPED_TRACE(c.name);
        OfflinePlayer p;
        const std::shared_ptr<Hold> stuck = c.loadHangs ? p.startHold : p.stopHold;
        stuck->on = true;
        p.player->setFileName(file("song.mid", HeldChord(10)));
        ASSERT_TRUE(p.player->open());
        ASSERT_TRUE(p.player->play());
        if (c.loadHangs) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return p.startHold->reached.load(); }, 10000));
        } else {
            ASSERT_TRUE(WaitForSynth(*p.player));
            RenderFor(*p.player, *p.output, 0.2);
        }

        // The stuck thread goes on once the player is gone, or after a while: a player that
        // waits for it is then measured rather than hung.
        std::promise<void> playerGone;
        std::thread letGo([stuck, gone = playerGone.get_future()] {
            gone.wait_for(5s);
            stuck->on = false;
        });
        QElapsedTimer clock;
        clock.start();
        p.player.reset();
        const qint64 took = clock.elapsed();
        playerGone.set_value();
        letGo.join();
        EXPECT_LT(took, 500) << "ms to destroy the player";
        EXPECT_TRUE(WaitForDetachedTeardowns(10s)) << "the teardown goes on with the thread";
        EXPECT_TRUE(p.stopHold->reached) << "the teardown stopped the output";
    }
}

// A teardown that never ends keeps the process neither from ending nor from exiting cleanly.
TEST_F(MediaPlayerTest, TheProcessEndsWhileATeardownHangs)
{
    QProcess child;
    QElapsedTimer clock;
    clock.start();
    StartChildMode(child, "output-never-stops");
    const bool finished = child.waitForFinished(30000);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    ASSERT_TRUE(finished) << "still running after 30 s; it said: " << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("player gone"))) << output.toStdString();
    std::printf("%s(the whole child: %lld ms)\n", qPrintable(output),
                static_cast<long long>(clock.elapsed()));
}
