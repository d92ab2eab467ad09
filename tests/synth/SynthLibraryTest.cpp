// The synthesizer library as the saver has it: not linked, but loaded by the first synthesizer
// that has somewhere to sound. (unit_tests links FluidSynth for its own comparisons, so there
// the library is always in the process and its loading is never tried.)
#include "platform/audio/DetachedTeardown.h"
#include "platform/audio/FluidSynthLibrary.h"
#include "platform/audio/LiveAudioOutput.h"
#include "tests/unit/MusicTestSupport.h"
#include "tests/unit/ScopedEnvironment.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <dlfcn.h>

using namespace miditest;
using namespace std::chrono_literals;

namespace {

bool LibraryInProcess()
{
    void* handle = dlopen(kFluidSynthLibrary, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle); // only the reference just taken
    return handle != nullptr;
}

// Plays the song to its end on the player; the loudest sample heard.
float PlayToTheEnd(OfflinePlayer& p, const QString& song)
{
    p.player->setFileName(song);
    if (!p.player->open() || !WaitForSynth(*p.player) || !p.player->play())
        return 0;
    RenderUntil(*p.player, *p.output, 5, [&] { return p.notices > 0; });
    return Peak(p.output->samples());
}

} // namespace

// Loaded only once there is an output (not for a live one with nowhere to sound), and then kept:
// every later player, one after another or two at once, gets a working synthesizer (a second load
// of the library never finishes).
TEST(SynthLibraryTest, LoadedForTheFirstOutputAndKeptForEveryLaterPlayer)
{
    ASSERT_FALSE(LibraryInProcess()) << "this binary must not link FluidSynth";
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("note.mid"));
    ASSERT_TRUE(WriteFile(song, ShortSong()));

    {
        // The desktop's output with nowhere to sound: no sound server, and an ALSA default
        // (this is the first use of ALSA in the process, so this configuration counts) that
        // names a card which does not exist.
        QTemporaryDir home;
        ASSERT_TRUE(WriteFile(home.filePath(QStringLiteral(".asoundrc")),
                              "pcm.!default { type hw card 57 }\n"));
        ScopedEnv homeDir("HOME", QFile::encodeName(home.path()));
        ScopedEnv runtimeDir("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
        ScopedEnv pulse("PULSE_SERVER", std::nullopt);
        ScopedEnv pipewire("PIPEWIRE_REMOTE", std::nullopt);
        ScopedEnv pipewireDir("PIPEWIRE_RUNTIME_DIR", std::nullopt);
        ScopedEnv alsaConfig("ALSA_CONFIG_PATH", std::nullopt);
        MediaPlayer silent(std::make_unique<LiveAudioOutput>());
        silent.setFileName(song);
        // Opens fail once the load has found that nothing can sound.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !silent.open(); }, 10000));
    }
    ASSERT_TRUE(WaitForDetachedTeardowns(10s));
    EXPECT_FALSE(LibraryInProcess()) << "loaded although nothing could sound";

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        {
            OfflinePlayer p;
            EXPECT_GT(PlayToTheEnd(p, song), 0.01f) << "the note is heard";
        }
        ASSERT_TRUE(WaitForDetachedTeardowns(10s));
        EXPECT_TRUE(LibraryInProcess()) << "unloaded with its last synthesizer";
    }

    OfflinePlayer first, second;
    first.player->prepare();
    second.player->prepare();
    EXPECT_GT(PlayToTheEnd(first, song), 0.01f);
    EXPECT_GT(PlayToTheEnd(second, song), 0.01f);
}
