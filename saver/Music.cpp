#include "saver/Music.h"

#include "common/FileNameText.h"
#include "common/Path.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/process/MusicLock.h"

#include <dirent.h>

namespace {

// The pattern "*.mid", matched without regard to case as the desktop's file search does.
bool MatchesMidiPattern(const QString& name)
{
    return name.endsWith(QLatin1String(".mid"), Qt::CaseInsensitive);
}

} // namespace

Music::Music(QObject* parent) : Music(std::make_unique<MediaPlayer>(), parent) {}

Music::Music(std::unique_ptr<MediaPlayer> player, QObject* parent)
    : QObject(parent), musicPlayer_(std::move(player))
{
    connect(musicPlayer_.get(), &MediaPlayer::notify, this, &Music::musicPlayerNotify);
}

Music::~Music() = default;

void Music::FindMusicFiles(const QString& folder)
{
    MusicFiles.fill(QString());
    // readdir gives the file system's own order; QDir might sort.
    DIR* dir = opendir(FileNameFromText(AddTrailingSeparator(folder)).constData());
    if (!dir)
        return;
    int found = 0;
    while (found < kMusicFileCount) {
        const dirent* entry = readdir(dir);
        if (!entry)
            break;
        const QString name = TextFromFileName(entry->d_name);
        if (MatchesMidiPattern(name))
            MusicFiles[size_t(found++)] = name;
    }
    closedir(dir);
}

void Music::StartMusic(const QString& musicDir, const QString& tempDir)
{
    if (stopped_)
        return;
    try {
        MusicFolder = musicDir;
        FindMusicFiles(MusicFolder);
        if (MusicFiles[0].isEmpty()) {
            MusicFolder = tempDir;
            FindMusicFiles(MusicFolder);
        }
        SongNumber = 1;
        PlaySong();
    } catch (...) {
        // The show goes on silent.
    }
}

void Music::StartMusicInTurn(const QString& musicDir, const QString& tempDir, Turn turn,
                             const QByteArray& lockFolder)
{
    if (stopped_)
        return;
    turn_ = std::make_unique<MusicLock>(lockFolder);
    if (turn == Turn::AtOnce) {
        turn_->takeIfFree();
        StartMusic(musicDir, tempDir);
        return;
    }
    turn_->waitForTurn([this, musicDir, tempDir] { StartMusic(musicDir, tempDir); });
}

void Music::musicPlayerNotify()
{
    if (stopped_)
        return;
    try {
        musicPlayer_->close();
        ++SongNumber;
        if (SongNumber < 1 || SongNumber > kMusicFileCount ||
            MusicFiles[size_t(SongNumber - 1)].isEmpty())
            SongNumber = 1;
        PlaySong();
    } catch (...) {
        // The music stays off.
    }
}

void Music::SkipSong()
{
    try {
        musicPlayer_->close();
    } catch (...) {}
}

void Music::StopMusic()
{
    stopped_ = true;
    turn_.reset(); // the next show in line may play
    disconnect(musicPlayer_.get(), &MediaPlayer::notify, this, &Music::musicPlayerNotify);
    try {
        const MediaPlayer::Mode mode = musicPlayer_->mode();
        if (mode == MediaPlayer::Mode::Playing || mode == MediaPlayer::Mode::Open)
            musicPlayer_->stop();
        // Closed in every mode: a song that has just ended, or is still waiting for the
        // synthesizer, must not be able to start or sound after the show.
        musicPlayer_->close();
    } catch (...) {}
}

// Opens entry SongNumber of MusicFiles and plays it; a failure leaves the music off.
void Music::PlaySong()
{
    musicPlayer_->setDeviceType(MediaPlayer::DeviceType::AutoSelect);
    musicPlayer_->setFileName(AddTrailingSeparator(MusicFolder) +
                              MusicFiles[size_t(SongNumber - 1)]);
    if (musicPlayer_->open())
        musicPlayer_->play();
}
