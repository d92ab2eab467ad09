#include "platform/audio/LiveAudioOutput.h"

#include "platform/audio/FluidSynthQuiet.h"
#include "platform/audio/SynthEngine.h"

#include <QFile>
#include <cstdlib>
#include <dlfcn.h>

namespace {

std::chrono::steady_clock::rep Now()
{
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

void CollectOption(void* data, const char*, const char* option)
{
    static_cast<QStringList*>(data)->append(QString::fromUtf8(option));
}

// A PulseAudio server, or PipeWire's PulseAudio service, to be reached: the server named in
// $PULSE_SERVER (a unix socket that exists, or any other address), else the user's socket.
bool PulseServerThere(const QString& runtimeDir)
{
    const QString server = qEnvironmentVariable("PULSE_SERVER");
    if (!server.isEmpty()) {
        for (const QString& address : server.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (!address.startsWith(QLatin1String("unix:")) &&
                !address.startsWith(QLatin1Char('/')))
                return true;
            const QString path =
                address.startsWith(QLatin1String("unix:")) ? address.mid(5) : address;
            if (QFile::exists(path))
                return true;
        }
        return false;
    }
    return !runtimeDir.isEmpty() && QFile::exists(runtimeDir + QLatin1String("/pulse/native"));
}

// PipeWire's own socket: $PIPEWIRE_REMOTE (a path, or a name in the runtime folder), else
// "pipewire-0" there.
bool PipeWireThere(const QString& runtimeDir)
{
    QString remote = qEnvironmentVariable("PIPEWIRE_REMOTE");
    if (remote.isEmpty())
        remote = QStringLiteral("pipewire-0");
    if (remote.startsWith(QLatin1Char('/')))
        return QFile::exists(remote);
    QString dir = qEnvironmentVariable("PIPEWIRE_RUNTIME_DIR");
    if (dir.isEmpty())
        dir = runtimeDir;
    return !dir.isEmpty() && QFile::exists(dir + QLatin1Char('/') + remote);
}

// Whether ALSA's default playback device opens: a device of the kernel, or whatever the
// system's or the user's ALSA configuration makes "default" (a plugin, a file, a network
// sink), which no look at /dev/snd would show. Only the ALSA library is loaded for this, never
// the synthesizer, and it stays (FluidSynth brings it in anyway). Non-blocking: a busy device
// answers at once instead of waiting until it is free.
bool AlsaDefaultOpens()
{
    // snd_pcm_open and snd_pcm_close, with SND_PCM_STREAM_PLAYBACK and SND_PCM_NONBLOCK.
    using Open = int (*)(void** pcm, const char* name, int stream, int mode);
    using Close = int (*)(void* pcm);
    constexpr int kPlayback = 0;
    constexpr int kNonBlocking = 1;
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!alsa)
        return false;
    const auto open = reinterpret_cast<Open>(dlsym(alsa, "snd_pcm_open"));
    const auto close = reinterpret_cast<Close>(dlsym(alsa, "snd_pcm_close"));
    if (!open || !close)
        return false;
    SilenceAlsa(); // a default that does not open is no news for the terminal
    void* pcm = nullptr;
    if (open(&pcm, "default", kPlayback, kNonBlocking) != 0)
        return false;
    close(pcm);
    return true;
}

} // namespace

bool LiveAudioOutput::available() const
{
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return PipeWireThere(runtimeDir) || PulseServerThere(runtimeDir) || AlsaDefaultOpens();
}

LiveAudioOutput::~LiveAudioOutput() { stop(); }

QStringList LiveAudioOutput::DriverChoice(const FluidSynthApi& fluid, fluid_settings_t* settings)
{
    QStringList available;
    fluid.fluid_settings_foreach_option(settings, "audio.driver", &available, CollectOption);
    QStringList choice;
    for (const char* preferred : {"pipewire", "pulseaudio", "alsa"}) {
        if (available.contains(QString::fromLatin1(preferred)))
            choice.append(QString::fromLatin1(preferred));
    }
    return choice;
}

bool LiveAudioOutput::start(fluid_settings_t* settings, SynthEngine& engine)
{
    engine_ = &engine;
    const FluidSynthApi& fluid = engine.fluid();
    lastRender_ = Now();
    for (const QString& name : DriverChoice(fluid, settings)) {
        if (fluid.fluid_settings_setstr(settings, "audio.driver", name.toLatin1().constData()) !=
            FLUID_OK)
            continue;
        driver_ = fluid.new_fluid_audio_driver2(settings, &LiveAudioOutput::Render, this);
        if (driver_)
            return true;
    }
    engine_ = nullptr;
    return false;
}

void LiveAudioOutput::stop()
{
    if (driver_)
        engine_->fluid().delete_fluid_audio_driver(driver_);
    driver_ = nullptr;
    engine_ = nullptr;
}

bool LiveAudioOutput::failed() const
{
    const auto silentFor = std::chrono::steady_clock::duration(Now() - lastRender_.load());
    return driver_ && silentFor > kStallLimit;
}

// Runs on the driver's own thread; the buffers come zeroed.
int LiveAudioOutput::Render(void* data, int frames, int, float*[], int nout, float* out[])
{
    auto* self = static_cast<LiveAudioOutput*>(data);
    self->lastRender_ = Now();
    if (nout < 2)
        return FLUID_FAILED;
    self->engine_->render(frames, out[0], out[1]);
    return FLUID_OK;
}
