#pragma once

#include "platform/audio/AudioOutput.h"

#include <atomic>
#include <vector>

// Renders the synthesizer's sound into memory, as fast as asked, instead of to a sound device:
// the exact sound a live output would play, for checks that must hear it without a device.
class OfflineAudioOutput : public AudioOutput {
public:
    bool start(fluid_settings_t* settings, SynthEngine& engine) override;
    void stop() override;

    // True while a synthesizer is attached.
    bool started() const { return engine_.load() != nullptr; }

    // Renders `frames` stereo frames and appends them to samples(); returns the frames rendered
    // (0 while no synthesizer is attached).
    int render(int frames);

    // Interleaved left and right samples in -1..1 at sampleRate().
    const std::vector<float>& samples() const { return samples_; }
    void clearSamples() { samples_.clear(); }
    int sampleRate() const { return sampleRate_; }

private:
    std::atomic<SynthEngine*> engine_{nullptr};
    std::vector<float> samples_;
    int sampleRate_ = 0;
};
