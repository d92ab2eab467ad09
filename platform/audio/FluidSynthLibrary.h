#pragma once

#include <fluidsynth.h>
#include <memory>

// The FluidSynth functions the player uses, looked up in the library at run time. The saver does
// not link FluidSynth: the library and the forty-odd libraries it brings (sound servers, glib,
// sndfile, ...) are loaded only when music is on and a sound output exists, on the thread that
// loads the synthesizer, and unloaded again when the last user lets go of them.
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

// Loads FluidSynth (or takes another reference to it) with every function above; null when the
// library or any function is missing. The library stays loaded while any returned pointer lives.
std::shared_ptr<const FluidSynthApi> LoadFluidSynth();
