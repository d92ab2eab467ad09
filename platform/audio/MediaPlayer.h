#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <future>
#include <memory>

class AudioOutput;
class SynthEngine;
struct _fluid_player_t;

// Plays MIDI songs through FluidSynth, with the contract of a media-control-interface player:
// a device type, a file name, open, play, stop, close and the current mode, and exactly one
// end-of-playback notice (notify) for every playback that play() started, whether the song
// ended, was stopped or closed, or failed. The notice is always queued: it arrives on the
// user-interface thread after the call that ended the playback has returned, never inside it.
//
// The synthesizer and its sound font are loaded once per player, on a background thread, when
// the first file is opened (or on prepare()); open() and play() stay cheap. A playback asked for
// before the synthesizer is ready starts as soon as it is; if the synthesizer or the sound
// device cannot be had, that playback fails (one notice) and later opens fail at once.
//
// Destroying the player never waits: a load still running, the synthesizer and its output are
// taken down by a detached teardown (DetachedTeardown.h), so that a sound library or server
// that hangs cannot hold up the user-interface thread.
//
// Failures are reported by return values; nothing throws.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    // AutoSelect picks the device from the file's extension: ".mid", ".midi" and ".rmi" play on
    // the MIDI sequencer, anything else fails to open. Sequencer takes every file as MIDI.
    enum class DeviceType { AutoSelect, Sequencer };

    // The modes of the media control interface. This player reports NotReady (nothing open),
    // Stopped (open, not playing: after open, stop or the song's end) and Playing.
    enum class Mode { NotReady, Stopped, Playing, Recording, Seeking, Paused, Open };

    // How often a playing song is checked for its end.
    static constexpr int kPollMilliseconds = 100;

    // Sounds through the desktop's sound device (or what UseOutputsFrom says).
    explicit MediaPlayer(QObject* parent = nullptr);
    // Sounds through `output`, for instance an OfflineAudioOutput.
    explicit MediaPlayer(std::unique_ptr<AudioOutput> output, QObject* parent = nullptr);
    ~MediaPlayer() override;

    void setDeviceType(DeviceType type) { deviceType_ = type; }
    DeviceType deviceType() const { return deviceType_; }
    void setFileName(const QString& fileName) { fileName_ = fileName; }
    QString fileName() const { return fileName_; }

    // Closes what is open, then opens fileName(): the device type must fit, the file must be a
    // readable regular file holding a MIDI song that FluidSynth can load (it is read into
    // memory here, so later changes to the file do not matter). False, with the player left
    // NotReady and no notice, when any of this fails or the synthesizer is known to be
    // unavailable.
    bool open();

    // Starts the open song from its beginning. True when a playback was started (its notice will
    // come); false when nothing is open or the sound output has failed. While playing, does
    // nothing and returns true.
    bool play();

    // Ends the playback in progress at once, silencing every note; the player stays open.
    void stop();

    // Stops, then closes: the player is NotReady afterwards.
    void close();

    Mode mode() const { return mode_; }

    // Players made from now on with the first constructor sound through outputs that `maker`
    // makes; an empty maker restores the desktop's sound device. For tests that put a whole
    // show on an output of their own.
    static void UseOutputsFrom(std::function<std::unique_ptr<AudioOutput>()> maker);

    // Starts loading the synthesizer in the background, if not yet begun.
    void prepare();
    // True once the synthesizer is loaded and sounding (without waiting for it).
    bool synthReady();

public slots:
    // Looks at the playback now: starts a playback that waited for the synthesizer and ends one
    // whose song has finished or whose output failed. Runs on a timer while a playback is on.
    void checkPlayback();

signals:
    // The end of a playback.
    void notify();

private:
    enum class SynthState { NotLoaded, Loading, Ready, Failed };

    void takeLoadedSynth();
    bool startSong();
    void dropSong();
    void endPlayback();

    std::shared_ptr<AudioOutput> output_; // shared with the loading thread and the teardown
    std::future<std::unique_ptr<SynthEngine>> loading_;
    std::unique_ptr<SynthEngine> engine_;
    SynthState synthState_ = SynthState::NotLoaded;

    DeviceType deviceType_ = DeviceType::AutoSelect;
    QString fileName_;
    QByteArray song_;
    Mode mode_ = Mode::NotReady;
    bool playbackOn_ = false;   // a playback was started and its notice is still owed
    bool startPending_ = false; // that playback waits for the synthesizer
    _fluid_player_t* songPlayer_ = nullptr;
    QTimer poll_;
};
