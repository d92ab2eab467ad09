// A Test show whose music hangs, on a real X server (run through tests/e2e/run_with_xvfb.sh):
// the synthesizer's load never finishes, or its output's stop never returns. A key must still
// end the show at once, twice in a row in one process, releasing the keyboard and the pointer
// and taking the window down, and the process must still exit.
#include "platform/audio/MediaPlayer.h"
#include "platform/x11/Xcb.h"
#include "saver/Settings.h"
#include "saver/ShowWindow.h"

#include "tests/e2e/GrabProbe.h"
#include "tests/unit/ChildMode.h"
#include "tests/unit/MusicTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <list>
#include <thread>

// The child runs before main, perhaps before the static object that registers the built-in
// media: register them first (a second registration changes nothing). Outside any namespace,
// as the macro requires.
static void RegisterBuiltInMedia() { Q_INIT_RESOURCE(halverin_saver_media); }

namespace {

// What a user of the display would find: whether a client other than this one holds the
// keyboard or the pointer, and whether the window is on the screen.
class Observer {
public:
    explicit Observer(const QByteArray& display) : x_(display.constData()) {}
    bool usable() const { return x_.usable() && x_.screen() != nullptr; }

    bool keyboardHeld() const
    {
        return ProbeKeyboard(x_.get(), x_.screen()->root) != GrabProbe::Free;
    }

    bool pointerHeld() const
    {
        return ProbePointer(x_.get(), x_.screen()->root) != GrabProbe::Free;
    }

    bool mapped(xcb_window_t window) const
    {
        const auto attributes = Owned(xcb_get_window_attributes_reply(
            x_.get(), xcb_get_window_attributes(x_.get(), window), nullptr));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

private:
    XcbConnection x_;
};

constexpr int kEndLimitMs = 3000; // "at once", with room for a loaded machine

// Watches the display from the moment of the key, on a thread of its own so that it reports
// even when the show's thread hangs: until the window is gone and both grabs are released.
// Prints the time; after kEndLimitMs prints what is left and ends the process with 1.
void WatchTheEnd(const Observer& observer, xcb_window_t window, int round)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const bool mapped = observer.mapped(window);
        const bool keyboard = observer.keyboardHeld();
        const bool pointer = observer.pointerHeld();
        if (!mapped && !keyboard && !pointer) {
            std::printf("round %d: window gone and input free %lld ms after the key\n", round,
                        static_cast<long long>(clock.elapsed()));
            std::fflush(stdout);
            return;
        }
        if (clock.elapsed() > kEndLimitMs) {
            std::printf("round %d: %d ms after the key:%s%s%s\n", round, kEndLimitMs,
                        mapped ? " the window is still up" : "",
                        keyboard ? " the keyboard is still grabbed" : "",
                        pointer ? " the pointer is still grabbed" : "");
            std::fflush(stdout);
            std::_Exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Two Test shows, each ended by a key while its music hangs (HALVERIN_STUCK: "load" or
// "stop"). Returns 0, or prints what went wrong and returns 1.
int TwoShowsWithHangingMusic()
{
    const QByteArray display = qgetenv("HALVERIN_E2E_DISPLAY");
    const bool loadHangs = qgetenv("HALVERIN_STUCK") == "load";
    const auto fail = [](const char* what) {
        std::printf("%s\n", what);
        return 1;
    };
    Observer observer(display);
    if (!observer.usable())
        return fail("no X display to observe");

    // Every player of the show sounds through an output that hangs; the holds are never let go.
    std::vector<std::shared_ptr<Hold>> starts;
    MediaPlayer::UseOutputsFrom([&starts, loadHangs] {
        auto output = std::make_unique<TestAudioOutput>();
        (loadHangs ? output->startHold : output->stopHold)->on = true;
        starts.push_back(output->startHold);
        return output;
    });
    QTemporaryDir musicDir;            // no songs: the show plays its own
    std::list<SaverSettings> settings; // each show keeps a reference to its own
    for (int round = 1; round <= 2; ++round) {
        SaverSettings& choices = settings.emplace_back();
        choices.PlayMusic = true;
        choices.MusicDir = musicDir.path() + QLatin1Char('/');
        choices.WaitBetweenFrames = 1;
        choices.TransEffects = QString(30, u'1');
        choices.ShowPictures = QString(20, u'1');
        QPointer<ShowWindow> show = new ShowWindow(choices, ShowWindow::Kind::TestShow, nullptr);
        show->setAttribute(Qt::WA_DeleteOnClose);
        show->show();
        const auto window = xcb_window_t(show->winId());
        // The music has got as far as its output (where a load hangs), and the show holds the
        // screen and the input.
        if (!QTest::qWaitFor(
                [&] {
                    return starts.size() == size_t(round) && starts.back()->reached &&
                           observer.mapped(window) && observer.keyboardHeld() &&
                           observer.pointerHeld();
                },
                30000)) {
            std::printf("music at its output: %d, window up: %d, keyboard held: %d, pointer "
                        "held: %d\n",
                        starts.size() == size_t(round) && starts.back()->reached,
                        observer.mapped(window), observer.keyboardHeld(), observer.pointerHeld());
            return fail("the show never held the screen, the input and its music");
        }
        std::thread watch(WatchTheEnd, std::cref(observer), window, round);
        QTest::keyClick(show.data(), Qt::Key_Q);
        const bool destroyed = QTest::qWaitFor([&] { return show.isNull(); }, 10000);
        watch.join();
        if (!destroyed)
            return fail("the show's window was never destroyed");
    }
    std::printf("both shows ended\n");
    return 0;
}

// The scenario in a process of its own, ended by exit() (with the exit-time clean-up) while
// the music's threads still hang.
int StuckMusicChild()
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", qgetenv("HALVERIN_E2E_DISPLAY"));
    int argc = 1;
    char name[] = "e2e_tests";
    char* argv[] = {name, nullptr};
    int result = 0;
    RegisterBuiltInMedia();
    {
        QApplication app(argc, argv);
        result = TwoShowsWithHangingMusic();
    }
    std::fflush(stdout);
    std::exit(result);
}

const bool stuckMusicRegistered = RegisterChildMode("stuck-music-show", StuckMusicChild);

class StuckMusicE2E : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (std::getenv("HALVERIN_E2E_DISPLAY") == nullptr)
            GTEST_SKIP() << "needs HALVERIN_E2E_DISPLAY (tests/e2e/run_with_xvfb.sh)";
    }
};

} // namespace

TEST_P(StuckMusicE2E, EveryShowEndsAtOnceAndTheProcessExits)
{
    QTemporaryDir runtime; // the shows' media
    ASSERT_TRUE(runtime.isValid());
    QProcess child;
    StartChildMode(child, "stuck-music-show",
                   {{QStringLiteral("HALVERIN_STUCK"), QString::fromLatin1(GetParam())},
                    {QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()}});
    const bool finished = child.waitForFinished(90000);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    const std::string output = child.readAllStandardOutput().toStdString();
    ASSERT_TRUE(finished) << "the process did not end; it said:\n" << output;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output << child.readAllStandardError().toStdString();
    EXPECT_NE(output.find("both shows ended"), std::string::npos) << output;
    std::printf("%s", output.c_str());
}

INSTANTIATE_TEST_SUITE_P(Hanging, StuckMusicE2E, ::testing::Values("load", "stop"),
                         [](const auto& info) { return std::string(info.param); });
