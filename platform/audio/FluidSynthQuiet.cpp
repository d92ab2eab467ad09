#include "platform/audio/FluidSynthQuiet.h"

#include "platform/audio/FluidSynthLibrary.h"

#include <dlfcn.h>

namespace {

// Same shape as ALSA's snd_lib_error_handler_t.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);

} // namespace

// libasound comes in with FluidSynth; it is looked up rather than linked so that a FluidSynth
// built without ALSA still works. RTLD_NOLOAD: never load it just to silence it.
void SilenceAlsa()
{
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!alsa)
        return;
    if (auto set = reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(IgnoreAlsaError);
    dlclose(alsa);
}

void SilenceSoundLibraries(const FluidSynthApi& fluid)
{
    for (int level = 0; level < LAST_LOG_LEVEL; ++level)
        fluid.fluid_set_log_function(level, nullptr, nullptr);
    SilenceAlsa();
}
