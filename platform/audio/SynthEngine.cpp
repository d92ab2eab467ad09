#include "platform/audio/SynthEngine.h"

#include "platform/audio/AudioOutput.h"
#include "platform/audio/FluidSynthQuiet.h"

#include <QFile>

QStringList SynthEngine::SoundFontCandidates()
{
    return {QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2"),
            QStringLiteral("/usr/share/sounds/sf3/default-GM.sf3")};
}

std::unique_ptr<SynthEngine> SynthEngine::Create(AudioOutput& output)
{
    if (!output.available())
        return nullptr;
    const FluidSynthApi* fluid = LoadFluidSynth();
    if (!fluid)
        return nullptr;
    SilenceSoundLibraries(*fluid);
    fluid_settings_t* settings = fluid->new_fluid_settings();
    if (!settings)
        return nullptr;
    fluid->fluid_settings_setnum(settings, "synth.sample-rate", kSampleRate);
    fluid->fluid_settings_setint(settings, "synth.lock-memory", 0); // no mlock of large fonts
    fluid->fluid_settings_setint(settings, "player.reset-synth", 1);
    fluid_synth_t* synth = fluid->new_fluid_synth(settings);
    if (!synth) {
        fluid->delete_fluid_settings(settings);
        return nullptr;
    }
    std::unique_ptr<SynthEngine> engine(new SynthEngine(*fluid, output, settings, synth));

    // The output first: without one, the sound font (megabytes) is never read.
    if (!output.start(settings, *engine))
        return nullptr;
    auto lock = engine->lock();
    for (const QString& path : SoundFontCandidates()) {
        if (QFile::exists(path) &&
            engine->fluid().fluid_synth_sfload(synth, QFile::encodeName(path).constData(), 1) !=
                FLUID_FAILED) {
            lock.unlock();
            return engine;
        }
    }
    lock.unlock();
    return nullptr;
}

SynthEngine::SynthEngine(const FluidSynthApi& fluid, AudioOutput& output,
                         fluid_settings_t* settings, fluid_synth_t* synth)
    : fluid_(fluid), output_(output), settings_(settings), synth_(synth)
{}

SynthEngine::~SynthEngine()
{
    output_.stop();
    fluid_.delete_fluid_synth(synth_);
    fluid_.delete_fluid_settings(settings_);
}

void SynthEngine::render(int frames, float* left, float* right)
{
    // No separate effect buffers: the reverb and chorus go into the dry pair.
    float* effects[] = {left, right, left, right};
    float* dry[] = {left, right};
    std::lock_guard guard(mutex_);
    fluid_.fluid_synth_process(synth_, frames, 4, effects, 2, dry);
}

void SynthEngine::silence()
{
    // In this order: after sounds-off the reset would let the voices ring on. Neither empties
    // the reverb and chorus, whose tails would go on for a second or two: they are switched
    // off until the next song.
    fluid_.fluid_synth_system_reset(synth_);
    fluid_.fluid_synth_all_sounds_off(synth_, -1);
    fluid_.fluid_synth_reverb_on(synth_, -1, 0);
    fluid_.fluid_synth_chorus_on(synth_, -1, 0);
}

void SynthEngine::prepareSong()
{
    silence();
    fluid_.fluid_synth_reverb_on(synth_, -1, 1);
    fluid_.fluid_synth_chorus_on(synth_, -1, 1);
}
