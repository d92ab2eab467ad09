#pragma once

#include "platform/audio/AudioOutput.h"

#include <QStringList>
#include <atomic>
#include <chrono>

// The desktop's sound device through a FluidSynth audio driver: PipeWire, else PulseAudio
// (which PipeWire desktops also serve), else ALSA, whichever this FluidSynth has and can open.
class LiveAudioOutput : public AudioOutput {
public:
    // A driver that has not asked for sound for this long has failed.
    static constexpr std::chrono::seconds kStallLimit{3};

    ~LiveAudioOutput() override;

    // A PipeWire or PulseAudio server whose socket is there, else ALSA's default playback
    // device, if it opens.
    bool available() const override;
    bool start(fluid_settings_t* settings, SynthEngine& engine) override;
    void stop() override;
    bool failed() const override;

    // The drivers tried, in order, among those this FluidSynth was built with.
    static QStringList DriverChoice(const FluidSynthApi& fluid, fluid_settings_t* settings);

private:
    static int Render(void* data, int frames, int nfx, float* fx[], int nout, float* out[]);

    SynthEngine* engine_ = nullptr;
    fluid_audio_driver_t* driver_ = nullptr;
    std::atomic<std::chrono::steady_clock::rep> lastRender_{0};
};
