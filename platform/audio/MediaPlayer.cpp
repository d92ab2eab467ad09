/*
 * Plays one MIDI song at a time, as a small state machine on the thread that owns the player.
 * Opening reads and checks the file, playing starts the song or marks it pending while a detached
 * thread builds the synthesizer, and a timer starts pending songs and notices finished ones. The
 * load result comes back through a future that is polled, never waited for, on this thread. Calls
 * on the song player are made under the engine's lock, and each playback ends in endPlayback(),
 * which queues the notice.
 */
#include "platform/audio/MediaPlayer.h"

#include "common/FileNameText.h"
#include "platform/audio/DetachedTeardown.h"
#include "platform/audio/LiveAudioOutput.h"
#include "platform/audio/MidiFile.h"
#include "platform/audio/SynthEngine.h"

#include <QFileInfo>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Larger files are no songs; reading them would only stall the user-interface thread.
constexpr qint64 kMaxSongBytes = 16 * 1024 * 1024;

bool HasMidiExtension(const QString& fileName)
{
    // Only the part after the last dot counts: "A.MID" gives "mid" and passes, "a.mid.bak" gives
    // "bak" and does not.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix == QLatin1String("mid") || suffix == QLatin1String("midi") ||
           suffix == QLatin1String("rmi");
}

// The whole file, when it is a regular file of a sensible size. Opened without blocking and
// checked on the open descriptor, so a pipe or device put in place of a song never stalls us.
std::optional<QByteArray> ReadRegularFile(const QString& fileName)
{
    const int fd =
        ::open(FileNameFromText(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> contents;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxSongBytes) {
        QByteArray data(qsizetype(info.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        // read() may deliver less than asked, so it is repeated. If the file shrinks after
        // fstat(), read() returns 0 and the short result is discarded; bytes added later are
        // ignored.
        while (done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, size_t(data.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        if (done == data.size())
            contents = data;
    }
    ::close(fd);
    return contents;
}

std::function<std::unique_ptr<AudioOutput>()>& OutputMaker()
{
    static std::function<std::unique_ptr<AudioOutput>()> maker;
    return maker;
}

std::unique_ptr<AudioOutput> NewDefaultOutput()
{
    const auto& maker = OutputMaker();
    return maker ? maker() : std::make_unique<LiveAudioOutput>();
}

// Ends the song's MIDI player and silences the synthesizer.
void DropSong(SynthEngine& engine, fluid_player_t*& songPlayer)
{
    // Held throughout, so that no rendering through the engine runs while the song player is
    // deleted. The caller's pointer is nulled as well, which makes a second call only silence
    // again.
    auto lock = engine.lock();
    if (songPlayer) {
        engine.fluid().fluid_player_stop(songPlayer);
        engine.fluid().delete_fluid_player(songPlayer);
        songPlayer = nullptr;
    }
    engine.silence();
}

// What a player leaves to its teardown.
struct Leftovers {
    std::future<std::unique_ptr<SynthEngine>> loading;
    std::unique_ptr<SynthEngine> engine;
    fluid_player_t* songPlayer = nullptr;
    std::shared_ptr<AudioOutput> output;
};

} // namespace

void MediaPlayer::UseOutputsFrom(std::function<std::unique_ptr<AudioOutput>()> maker)
{
    OutputMaker() = std::move(maker);
}

MediaPlayer::MediaPlayer(QObject* parent) : MediaPlayer(NewDefaultOutput(), parent) {}

MediaPlayer::MediaPlayer(std::unique_ptr<AudioOutput> output, QObject* parent)
    : QObject(parent), output_(std::move(output))
{
    poll_.setInterval(kPollMilliseconds);
    connect(&poll_, &QTimer::timeout, this, &MediaPlayer::checkPlayback);
}

MediaPlayer::~MediaPlayer()
{
    poll_.stop();
    // Shared, because the teardown is a copyable function.
    auto left = std::make_shared<Leftovers>(
        Leftovers{std::move(loading_), std::move(engine_), songPlayer_, std::move(output_)});
    // The raw pointer was copied, not moved; the teardown is now its only owner.
    songPlayer_ = nullptr;
    RunDetachedTeardown([left] {
        if (left->loading.valid())
            left->engine = left->loading.get(); // the load still running finishes first
        if (left->engine)
            DropSong(*left->engine, left->songPlayer);
        left->engine.reset(); // stops the output before it goes
        left->output.reset();
    });
}

void MediaPlayer::prepare()
{
    if (synthState_ != SynthState::NotLoaded)
        return;
    // The loading thread shares the output, so that it may outlive this player.
    std::shared_ptr<AudioOutput> output = output_;
    std::promise<std::unique_ptr<SynthEngine>> loaded;
    // The future must be taken before the promise moves into the thread. Unlike one from
    // std::async, it does not block when destroyed.
    loading_ = loaded.get_future();
    try {
        std::thread([output, loaded = std::move(loaded)]() mutable {
            try {
                loaded.set_value(SynthEngine::Create(*output));
            } catch (...) {
                loaded.set_exception(std::current_exception());
            }
        }).detach();
        synthState_ = SynthState::Loading;
    } catch (...) { // no thread to be had
        // The promise died unfulfilled with the failed thread. Dropping its future keeps the
        // destructor from calling get() on it, which would throw.
        loading_ = {};
        synthState_ = SynthState::Failed;
    }
}

bool MediaPlayer::synthReady()
{
    takeLoadedSynth();
    return synthState_ == SynthState::Ready;
}

void MediaPlayer::takeLoadedSynth()
{
    using namespace std::chrono_literals;
    // Leaving the Loading state below ensures get() runs once; a second call on the spent future
    // would be invalid.
    if (synthState_ != SynthState::Loading || loading_.wait_for(0s) != std::future_status::ready)
        return;
    try {
        engine_ = loading_.get();
    } catch (...) {
        engine_.reset();
    }
    synthState_ = engine_ ? SynthState::Ready : SynthState::Failed;
}

bool MediaPlayer::open()
{
    close();
    if (deviceType_ == DeviceType::AutoSelect && !HasMidiExtension(fileName_))
        return false;
    const auto contents = ReadRegularFile(fileName_);
    if (!contents || !InspectMidiFile(*contents).valid)
        return false;
    // A load still in progress is no failure: the file opens and play() leaves the song pending.
    prepare();
    takeLoadedSynth();
    if (synthState_ == SynthState::Failed)
        return false;
    // The check above unwraps a RIFF file by itself, but FluidSynth is given these bytes directly,
    // so the wrapper is removed here.
    song_ = StandardMidiData(*contents);
    mode_ = Mode::Stopped;
    return true;
}

bool MediaPlayer::play()
{
    if (mode_ == Mode::Playing)
        return true;
    if (mode_ != Mode::Stopped)
        return false;
    takeLoadedSynth();
    // The output is asked only once the engine has been taken over, when the loading thread has
    // finished starting it.
    if (synthState_ == SynthState::Failed || (engine_ && output_->failed()))
        return false;
    playbackOn_ = true;
    mode_ = Mode::Playing;
    poll_.start();
    // From here play() returns true even if the song cannot start; the caller learns of that
    // through the notice.
    if (synthState_ != SynthState::Ready)
        startPending_ = true;
    else if (!startSong())
        endPlayback();
    return true;
}

void MediaPlayer::stop()
{
    if (!playbackOn_)
        return;
    dropSong();
    endPlayback();
}

void MediaPlayer::close()
{
    stop();
    song_.clear();
    mode_ = Mode::NotReady;
}

void MediaPlayer::checkPlayback()
{
    takeLoadedSynth();
    if (!playbackOn_) {
        poll_.stop();
        return;
    }
    if (startPending_) {
        if (synthState_ == SynthState::Loading)
            return;
        startPending_ = false;
        if (synthState_ != SynthState::Ready || !startSong())
            endPlayback();
        return;
    }
    // A playback that is no longer pending has passed startSong(), so engine_ is set. The inner
    // scope releases the lock before dropSong() takes it again.
    bool finished = true;
    {
        auto lock = engine_->lock();
        finished = !songPlayer_ ||
                   engine_->fluid().fluid_player_get_status(songPlayer_) != FLUID_PLAYER_PLAYING;
    }
    if (finished || output_->failed()) {
        dropSong();
        endPlayback();
    }
}

bool MediaPlayer::startSong()
{
    auto lock = engine_->lock();
    // Turns reverb and chorus back on, which dropping the previous song switched off.
    engine_->prepareSong();
    songPlayer_ = engine_->fluid().new_fluid_player(engine_->synth());
    if (!songPlayer_)
        return false;
    if (engine_->fluid().fluid_player_add_mem(songPlayer_, song_.constData(),
                                              size_t(song_.size())) != FLUID_OK ||
        engine_->fluid().fluid_player_play(songPlayer_) != FLUID_OK) {
        engine_->fluid().delete_fluid_player(songPlayer_);
        songPlayer_ = nullptr;
        return false;
    }
    return true;
}

void MediaPlayer::dropSong()
{
    if (engine_)
        DropSong(*engine_, songPlayer_);
}

void MediaPlayer::endPlayback()
{
    playbackOn_ = false;
    startPending_ = false;
    mode_ = Mode::Stopped;
    poll_.stop();
    // The state is settled first, so a slot may call play() again. After stop() and an immediate
    // play(), the first notice arrives while the mode is already Playing.
    QMetaObject::invokeMethod(this, &MediaPlayer::notify, Qt::QueuedConnection);
}
