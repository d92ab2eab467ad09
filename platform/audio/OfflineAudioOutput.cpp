/*
 * Keeps the synthesizer handed over by start() and, on each render() call, pulls sound from it
 * into an interleaved buffer that grows until cleared.
 */
#include "platform/audio/OfflineAudioOutput.h"

#include "platform/audio/SynthEngine.h"

bool OfflineAudioOutput::start(fluid_settings_t* settings, SynthEngine& engine)
{
    double rate = 0;
    engine.fluid().fluid_settings_getnum(settings, "synth.sample-rate", &rate);
    sampleRate_ = int(rate);
    engine_ = &engine;
    return true;
}

void OfflineAudioOutput::stop() { engine_ = nullptr; }

int OfflineAudioOutput::render(int frames)
{
    SynthEngine* engine = engine_.load();
    if (!engine || frames <= 0)
        return 0;
    std::vector<float> left(frames), right(frames);
    engine->render(frames, left.data(), right.data());
    const size_t at = samples_.size();
    samples_.resize(at + 2 * size_t(frames)); // grows geometrically
    // With 4 samples stored and 2 frames rendered, left goes to indexes 4 and 6, right to 5 and 7.
    for (int i = 0; i < frames; ++i) {
        samples_[at + 2 * size_t(i)] = left[size_t(i)];
        samples_[at + 2 * size_t(i) + 1] = right[size_t(i)];
    }
    return frames;
}
