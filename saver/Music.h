#pragma once

#include "platform/process/SingleInstance.h"

#include <QObject>
#include <QString>
#include <array>
#include <memory>

class MediaPlayer;
class MusicLock;

// The show's background music: the user's MIDI files from the music folder, or else the songs
// that travel with the saver (unpacked into the temporary folder), played one after another for
// as long as the show runs, the first again after the last. Every failure of the player is
// swallowed: the show then simply goes on in silence.
class Music : public QObject {
    Q_OBJECT
public:
    static constexpr int kMusicFileCount = 400;

    // Plays through the desktop's sound device.
    explicit Music(QObject* parent = nullptr);
    // Plays through `player` (for instance one that renders offline).
    explicit Music(std::unique_ptr<MediaPlayer> player, QObject* parent = nullptr);
    ~Music() override;

    // The bare names of the MIDI files of MusicFolder, entry n at index n - 1; from the first
    // empty entry on, none carries a name.
    std::array<QString, kMusicFileCount> MusicFiles;
    // The folder the names belong to.
    QString MusicFolder;
    // The entry now playing, 1-based.
    qint32 SongNumber = 1;

    // Fills MusicFiles with the entries of `folder` whose names end in ".mid" in any case (files,
    // and directories too, which then fail to open), in the order the file system lists them,
    // at most kMusicFileCount. A failure ends the search; what was found stays.
    void FindMusicFiles(const QString& folder);

    // Starts the first song of `musicDir`, or of `tempDir` when `musicDir` holds none. Called
    // once, when the show starts with music on.
    void StartMusic(const QString& musicDir, const QString& tempDir);

    // How a show meets the user's other shows that play (MusicLock): the copies a daemon runs,
    // one per monitor, Wait for their turn, so that one song plays at a time; a show of
    // Halverin's own plays AtOnce, holding the turn when it is free.
    enum class Turn { Wait, AtOnce };
    // StartMusic, in turn with the user's other shows. The turn is let go with StopMusic.
    void StartMusicInTurn(const QString& musicDir, const QString& tempDir, Turn turn,
                          const QByteArray& lockFolder = SingleInstance::LockFolder());

    // The right-arrow key (which the show always swallows): ends the song playing, whose end
    // then starts the next one; with no music playing it does nothing.
    void SkipSong();

    // The show has ended: silences the music for good. No later end-of-song notice starts
    // another song, whenever it arrives.
    void StopMusic();

    MediaPlayer& musicPlayer() { return *musicPlayer_; }

public slots:
    // The end of a playback: starts the next song, after the last one the first again.
    void musicPlayerNotify();

private:
    void PlaySong();

    std::unique_ptr<MediaPlayer> musicPlayer_;
    std::unique_ptr<MusicLock> turn_;
    bool stopped_ = false;
};
