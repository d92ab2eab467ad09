#include "platform/audio/MediaPlayer.h"

#include "common/FileNameText.h"
#include "platform/audio/LiveAudioOutput.h"
#include "platform/audio/MidiFile.h"
#include "platform/audio/SynthEngine.h"

#include <QFileInfo>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Larger files are no songs; reading them would only stall the user-interface thread.
constexpr qint64 kMaxSongBytes = 16 * 1024 * 1024;

bool HasMidiExtension(const QString& fileName)
{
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

} // namespace

MediaPlayer::MediaPlayer(QObject* parent) : MediaPlayer(std::make_unique<LiveAudioOutput>(), parent)
{}

MediaPlayer::MediaPlayer(std::unique_ptr<AudioOutput> output, QObject* parent)
    : QObject(parent), output_(std::move(output))
{
    poll_.setInterval(kPollMilliseconds);
    connect(&poll_, &QTimer::timeout, this, &MediaPlayer::checkPlayback);
}

MediaPlayer::~MediaPlayer()
{
    poll_.stop();
    if (loading_.valid()) {
        loading_.wait();
        takeLoadedSynth();
    }
    dropSong();
    engine_.reset(); // stops the output before it goes
}

void MediaPlayer::prepare()
{
    if (synthState_ != SynthState::NotLoaded)
        return;
    AudioOutput* output = output_.get();
    try {
        loading_ =
            std::async(std::launch::async, [output] { return SynthEngine::Create(*output); });
        synthState_ = SynthState::Loading;
    } catch (...) { // no thread to be had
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
    prepare();
    takeLoadedSynth();
    if (synthState_ == SynthState::Failed)
        return false;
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
    if (synthState_ == SynthState::Failed || (engine_ && output_->failed()))
        return false;
    playbackOn_ = true;
    mode_ = Mode::Playing;
    poll_.start();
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
    if (!engine_)
        return;
    auto lock = engine_->lock();
    if (songPlayer_) {
        engine_->fluid().fluid_player_stop(songPlayer_);
        engine_->fluid().delete_fluid_player(songPlayer_);
        songPlayer_ = nullptr;
    }
    engine_->silence();
}

void MediaPlayer::endPlayback()
{
    playbackOn_ = false;
    startPending_ = false;
    mode_ = Mode::Stopped;
    poll_.stop();
    QMetaObject::invokeMethod(this, &MediaPlayer::notify, Qt::QueuedConnection);
}
