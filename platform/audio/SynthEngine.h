#pragma once

#include "platform/audio/FluidSynthLibrary.h"

#include <QStringList>
#include <memory>
#include <mutex>

class AudioOutput;

// A FluidSynth synthesizer with the system's General MIDI sound font, sounding through one
// output. Loading the sound font takes tens of milliseconds (more for large fonts), so the
// media player creates the engine once and off the user-interface thread.
//
// The output renders on its own thread; everything else that touches the synthesizer or a MIDI
// player on it takes lock() first, so that nothing changes under a render (FluidSynth forbids
// deleting a MIDI player while its synthesizer renders).
class SynthEngine {
public:
    static constexpr double kSampleRate = 44100.0;

    // The sound font files tried, in order: the system's default General MIDI font as SoundFont 2
    // (no decoding needed) and as SoundFont 3.
    static QStringList SoundFontCandidates();

    // The synthesizer with the first sound font that loads, sounding through `output` (which
    // must outlive the engine). Null when the output is not available (FluidSynth is then not
    // even loaded), FluidSynth cannot be loaded, the output cannot start (checked before the
    // sound font is read) or no sound font loads.
    static std::unique_ptr<SynthEngine> Create(AudioOutput& output);

    // The FluidSynth functions.
    const FluidSynthApi& fluid() const { return fluid_; }

    ~SynthEngine();
    SynthEngine(const SynthEngine&) = delete;
    SynthEngine& operator=(const SynthEngine&) = delete;

    [[nodiscard]] std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }

    // Use only while holding lock().
    fluid_synth_t* synth() const { return synth_; }

    // Adds `frames` frames of sound to the two buffers, reverb and chorus mixed in; takes the
    // lock. Called by the output.
    void render(int frames, float* left, float* right);

    // Silences every voice and the effects' tails at once and returns every channel to its
    // power-on state, so that nothing of one song (a held pedal, a bent pitch) carries into the
    // next. Caller holds the lock.
    void silence();

    // Silences what still sounds and switches the effects back on, for a new song. Caller holds
    // the lock.
    void prepareSong();

private:
    SynthEngine(const FluidSynthApi& fluid, AudioOutput& output, fluid_settings_t* settings,
                fluid_synth_t* synth);

    const FluidSynthApi& fluid_;
    AudioOutput& output_;
    fluid_settings_t* settings_;
    fluid_synth_t* synth_;
    std::mutex mutex_;
};
