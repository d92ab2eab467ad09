#pragma once

#include "platform/audio/FluidSynthLibrary.h"

class SynthEngine;

// Where the synthesizer's sound goes. Each media player has one output, which its loading
// thread and, after the player, its teardown share; the synthesizer starts it once, from the
// thread that loads the sound font, and stops it when it goes.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Whether this output can exist at all, judged without FluidSynth (which is loaded only when
    // it can): false when no sound server or device is there to be opened.
    virtual bool available() const { return true; }

    // Begins taking sound from `engine` (which outlives the output's use of it, until stop).
    // False when the output cannot be opened; nothing may be left running then.
    virtual bool start(fluid_settings_t* settings, SynthEngine& engine) = 0;

    // Stops taking sound; the engine is about to go away.
    virtual void stop() = 0;

    // True once the output has stopped taking sound for good, such as a sound device that
    // went away. Asked on the user-interface thread while a song plays.
    virtual bool failed() const { return false; }
};
