#include "platform/audio/LiveAudioOutput.h"

#include "platform/audio/SynthEngine.h"

namespace {

std::chrono::steady_clock::rep Now()
{
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

void CollectOption(void* data, const char*, const char* option)
{
    static_cast<QStringList*>(data)->append(QString::fromUtf8(option));
}

} // namespace

LiveAudioOutput::~LiveAudioOutput()
{
    stop();
}

QStringList LiveAudioOutput::DriverChoice(fluid_settings_t* settings)
{
    QStringList available;
    fluid_settings_foreach_option(settings, "audio.driver", &available, CollectOption);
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
    lastRender_ = Now();
    for (const QString& name : DriverChoice(settings)) {
        if (fluid_settings_setstr(settings, "audio.driver", name.toLatin1().constData()) != FLUID_OK)
            continue;
        driver_ = new_fluid_audio_driver2(settings, &LiveAudioOutput::Render, this);
        if (driver_)
            return true;
    }
    engine_ = nullptr;
    return false;
}

void LiveAudioOutput::stop()
{
    if (driver_)
        delete_fluid_audio_driver(driver_);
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
