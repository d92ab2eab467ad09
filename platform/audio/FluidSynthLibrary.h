#pragma once

#include <fluidsynth.h>

// The FluidSynth functions the player uses, looked up in the library at run time. The saver does
// not link FluidSynth: the library and the forty-odd libraries it brings (sound servers, glib,
// sndfile, ...) are loaded only when music is on and a sound output exists, on the thread that
// loads the synthesizer. Once loaded they stay for the life of the process: libinstpatch, which
// FluidSynth initialises on its first synthesizer, registers GLib types that outlive an unload,
// and a second load then waits forever for a type registration that never completes.
#define HALVERIN_FLUIDSYNTH_FUNCTIONS(F)                                                           \
    F(fluid_set_log_function)                                                                      \
    F(new_fluid_settings)                                                                          \
    F(delete_fluid_settings)                                                                       \
    F(fluid_settings_setnum)                                                                       \
    F(fluid_settings_getnum)                                                                       \
    F(fluid_settings_setint)                                                                       \
    F(fluid_settings_setstr)                                                                       \
    F(fluid_settings_foreach_option)                                                               \
    F(new_fluid_synth)                                                                             \
    F(delete_fluid_synth)                                                                          \
    F(fluid_synth_sfload)                                                                          \
    F(fluid_synth_process)                                                                         \
    F(fluid_synth_system_reset)                                                                    \
    F(fluid_synth_all_sounds_off)                                                                  \
    F(fluid_synth_reverb_on)                                                                       \
    F(fluid_synth_chorus_on)                                                                       \
    F(new_fluid_player)                                                                            \
    F(delete_fluid_player)                                                                         \
    F(fluid_player_add_mem)                                                                        \
    F(fluid_player_play)                                                                           \
    F(fluid_player_stop)                                                                           \
    F(fluid_player_get_status)                                                                     \
    F(new_fluid_audio_driver2)                                                                     \
    F(delete_fluid_audio_driver)

struct FluidSynthApi {
#define HALVERIN_FLUIDSYNTH_POINTER(name) decltype(&::name) name = nullptr;
    HALVERIN_FLUIDSYNTH_FUNCTIONS(HALVERIN_FLUIDSYNTH_POINTER)
#undef HALVERIN_FLUIDSYNTH_POINTER
};

// The library's soname: the ABI of FluidSynth 2.
inline constexpr const char* kFluidSynthLibrary = "libfluidsynth.so.3";

// FluidSynth with every function above, loaded on the first call and never unloaded; later
// calls (from any thread) return the same functions. Null when the library or any function is
// missing, then and on every later call.
const FluidSynthApi* LoadFluidSynth();
