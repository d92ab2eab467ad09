#include "platform/audio/FluidSynthLibrary.h"

#include <dlfcn.h>

namespace {

struct LoadedLibrary : FluidSynthApi {
    void* handle = nullptr;
    ~LoadedLibrary()
    {
        if (handle)
            dlclose(handle);
    }
};

} // namespace

std::shared_ptr<const FluidSynthApi> LoadFluidSynth()
{
    auto library = std::make_shared<LoadedLibrary>();
    // RTLD_LOCAL: nothing else in the process can bind to its symbols by accident.
    library->handle = dlopen(kFluidSynthLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library->handle)
        return nullptr;
    bool complete = true;
#define HALVERIN_FLUIDSYNTH_LOOKUP(name)                                                           \
    library->name = reinterpret_cast<decltype(library->name)>(dlsym(library->handle, #name));      \
    complete = complete && library->name != nullptr;
    HALVERIN_FLUIDSYNTH_FUNCTIONS(HALVERIN_FLUIDSYNTH_LOOKUP)
#undef HALVERIN_FLUIDSYNTH_LOOKUP
    if (!complete)
        return nullptr;
    return library;
}
