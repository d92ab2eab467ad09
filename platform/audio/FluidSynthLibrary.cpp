#include "platform/audio/FluidSynthLibrary.h"

#include <dlfcn.h>
#include <optional>

namespace {

std::optional<FluidSynthApi> OpenLibrary()
{
    // RTLD_LOCAL: nothing else in the process can bind to its symbols by accident.
    // RTLD_NODELETE: it stays even should anything ever dlclose it (see the header).
    void* handle = dlopen(kFluidSynthLibrary, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle)
        return std::nullopt;
    FluidSynthApi api;
    bool complete = true;
#define HALVERIN_FLUIDSYNTH_LOOKUP(name)                                                           \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(handle, #name));                         \
    complete = complete && api.name != nullptr;
    HALVERIN_FLUIDSYNTH_FUNCTIONS(HALVERIN_FLUIDSYNTH_LOOKUP)
#undef HALVERIN_FLUIDSYNTH_LOOKUP
    if (!complete)
        return std::nullopt; // the handle is kept: unloading is what must never happen
    return api;
}

} // namespace

const FluidSynthApi* LoadFluidSynth()
{
    // Initialised once, by whichever thread comes first; the others wait for it. Plain function
    // pointers: nothing to destroy at exit.
    static const std::optional<FluidSynthApi> api = OpenLibrary();
    return api ? &*api : nullptr;
}
