#pragma once

// Small MIDI songs written by the tests themselves, and an offline sound output that renders
// a media player's synthesis into memory faster than real time.
#include "platform/audio/MediaPlayer.h"
#include "platform/audio/OfflineAudioOutput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace miditest {

constexpr int kDivision = 480; // ticks per quarter note; at 120 bpm a tick is 1/960 s
constexpr int kTicksPerSecond = 960;

struct Note {
    int start;  // ticks
    int length; // ticks
    int key = 60;
    int velocity = 100;
};

inline QByteArray BigEndian(quint32 value, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
    return out;
}

inline QByteArray VarLen(quint32 value)
{
    QByteArray out(1, char(value & 0x7F));
    while (value >>= 7)
        out.prepend(char(0x80 | (value & 0x7F)));
    return out;
}

inline QByteArray Chunk(const char* id, const QByteArray& body)
{
    return QByteArray(id, 4) + BigEndian(quint32(body.size()), 4) + body;
}

inline QByteArray Header(int format, int tracks, int division = kDivision)
{
    return Chunk("MThd", BigEndian(quint32(format), 2) + BigEndian(quint32(tracks), 2) +
                             BigEndian(quint32(division), 2));
}

// The events of one track: a tempo of 120 bpm, a program change on channel 0, the notes, and
// the end of track.
inline QByteArray TrackEvents(const std::vector<Note>& notes, int program)
{
    struct Event {
        int tick;
        QByteArray bytes;
    };
    std::vector<Event> events;
    events.push_back({0, QByteArray::fromHex("ff510307a120")});
    events.push_back({0, QByteArray(1, char(0xC0)) + char(program)});
    for (const Note& n : notes) {
        events.push_back({n.start, QByteArray(1, char(0x90)) + char(n.key) + char(n.velocity)});
        events.push_back({n.start + n.length, QByteArray(1, char(0x80)) + char(n.key) + char(0)});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.tick < b.tick; });
    QByteArray out;
    int at = 0;
    for (const Event& e : events) {
        out += VarLen(quint32(e.tick - at)) + e.bytes;
        at = e.tick;
    }
    return out + VarLen(0) + QByteArray::fromHex("ff2f00");
}

// A format-0 song; program 0 is the piano, 19 the church organ (which holds its notes).
inline QByteArray Song(const std::vector<Note>& notes, int program = 0)
{
    return Header(0, 1) + Chunk("MTrk", TrackEvents(notes, program));
}

// A song of a single short note: it ends a fraction of a second after it starts.
inline QByteArray ShortSong(int key = 60) { return Song({{0, 96, key}}); }

// An organ chord held for `seconds`.
inline QByteArray HeldChord(int seconds)
{
    const int length = seconds * kTicksPerSecond;
    return Song({{0, length, 60}, {0, length, 64}, {0, length, 67}}, 19);
}

inline bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

} // namespace miditest

// A place where a thread of the player waits while the test holds it. Shared with the test, so
// that it outlives an output which the player's teardown has taken away.
struct Hold {
    std::atomic<bool> on{false};
    std::atomic<bool> reached{false}; // a thread came here (and maybe went on)

    void pass()
    {
        reached = true;
        while (on.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

// An offline output whose device a test can make fail, or refuse to open at all, and whose
// start (on the loading thread) and stop (when the synthesizer goes) a test can hold.
class TestAudioOutput : public OfflineAudioOutput {
public:
    bool start(fluid_settings_t* settings, SynthEngine& engine) override
    {
        startHold->pass();
        return !refuseStart && OfflineAudioOutput::start(settings, engine);
    }
    void stop() override
    {
        stopHold->pass();
        OfflineAudioOutput::stop();
    }
    bool failed() const override { return deviceLost.load(); }

    bool refuseStart = false;
    std::atomic<bool> deviceLost{false};
    const std::shared_ptr<Hold> startHold = std::make_shared<Hold>();
    const std::shared_ptr<Hold> stopHold = std::make_shared<Hold>();
};

// A media player on a TestAudioOutput, counting its notices.
struct OfflinePlayer {
    explicit OfflinePlayer(bool refuseStart = false)
    {
        auto out = std::make_unique<TestAudioOutput>();
        out->refuseStart = refuseStart;
        output = out.get();
        startHold = out->startHold;
        stopHold = out->stopHold;
        player = std::make_unique<MediaPlayer>(std::move(out));
        QObject::connect(player.get(), &MediaPlayer::notify, [this] { ++notices; });
    }
    // A test that stopped early must not leave the synthesizer's threads held for good.
    ~OfflinePlayer()
    {
        startHold->on = false;
        stopHold->on = false;
    }

    TestAudioOutput* output; // owned by the player
    std::shared_ptr<Hold> startHold;
    std::shared_ptr<Hold> stopHold;
    std::unique_ptr<MediaPlayer> player;
    int notices = 0;
};

inline constexpr int kRenderChunk = 441; // 10 ms at 44.1 kHz

// Waits (up to a few seconds) for the background load of the synthesizer.
inline bool WaitForSynth(MediaPlayer& player)
{
    player.prepare();
    QElapsedTimer clock;
    clock.start();
    while (!player.synthReady() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return player.synthReady();
}

// Renders in 10 ms steps, letting the player look at its playback after each, until `done`
// holds or `maxSeconds` of sound have been rendered. While no synthesizer is attached nothing
// renders: then it waits, for at most three seconds of wall time. Returns the seconds rendered.
inline double RenderUntil(MediaPlayer& player, OfflineAudioOutput& output, double maxSeconds,
                          const std::function<bool()>& done)
{
    QElapsedTimer idle;
    idle.start();
    const int rate = 44100;
    long frames = 0;
    for (int chunk = 1; !done() && frames < long(maxSeconds * rate); ++chunk) {
        const int rendered = output.render(kRenderChunk);
        frames += rendered;
        player.checkPlayback();
        // Delivering events costs more than rendering: only when a notice may be on its way.
        if (rendered == 0 || player.mode() != MediaPlayer::Mode::Playing || chunk % 50 == 0)
            QCoreApplication::processEvents();
        if (rendered > 0)
            idle.restart();
        else if (idle.elapsed() > 3000)
            break;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return double(frames) / rate;
}

inline double RenderFor(MediaPlayer& player, OfflineAudioOutput& output, double seconds)
{
    return RenderUntil(player, output, seconds, [] { return false; });
}

// Root mean square of the interleaved samples from frame `first` to frame `last` (exclusive).
inline double Rms(const std::vector<float>& samples, size_t first, size_t last)
{
    last = std::min(last, samples.size() / 2);
    if (first >= last)
        return 0;
    double sum = 0;
    for (size_t i = 2 * first; i < 2 * last; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(2 * (last - first)));
}

inline float Peak(const std::vector<float>& samples, size_t firstFrame = 0)
{
    float peak = 0;
    for (size_t i = 2 * firstFrame; i < samples.size(); ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

// Lets queued events through for a while of wall time, so that late notices would show.
inline void SettleEvents(int milliseconds = 2 * MediaPlayer::kPollMilliseconds + 50)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
