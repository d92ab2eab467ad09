#pragma once

struct FluidSynthApi;

// Keeps the sound libraries off the console: FluidSynth's log at every level, and the error
// printer of the ALSA library that FluidSynth loads. Music failures are swallowed, so their
// messages would only be noise on the terminal that started the saver. Called for every
// synthesizer made; safe to call often.
void SilenceSoundLibraries(const FluidSynthApi& fluid);

// Keeps the ALSA library's error printer off the console, when that library is loaded.
void SilenceAlsa();
