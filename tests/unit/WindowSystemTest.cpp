/*
 * Checks three layers of choosing a window system. The decision itself is tested on plain values
 * passed as arguments, so no environment has to be arranged for it. The step that writes
 * QT_QPA_PLATFORM is tested on the real process environment, set up anew for each row. The Wayland
 * probes are tested against real Unix sockets in a temporary folder, which the fixture creates and
 * closes, and the direct probe and the display check must agree on every row.
 */
#include "platform/session/WindowSystem.h"
#include "platform/session/WaylandSocket.h"
#include "platform/x11/DisplayCheck.h"

#include "ScopedEnvironment.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Lets results be compared as text, so a failed row prints a word instead of an enumerator's
// number. Without a default label, compilers that check switches over enums can point out a newly
// added value here.
const char* Name(WindowSystem system)
{
    switch (system) {
    case WindowSystem::X11:
        return "X11";
    case WindowSystem::Wayland:
        return "Wayland";
    case WindowSystem::Other:
        break;
    }
    return "Other";
}

// Rows that differ in one value show which input takes precedence. With wayland-1 named and a
// window to draw into, DISPLAY ":0" gives X11 while no DISPLAY gives Wayland; yet a platform of
// "wayland" keeps Wayland even with that window and ":0".
TEST(WindowSystem, DecidedFromTheSessionsVariables)
{
    using enum WindowSystem;
    struct Case {
        SessionVariables variables; // QT_QPA_PLATFORM, WAYLAND_DISPLAY, DISPLAY, XDG_SESSION_TYPE
        bool drawsIntoXWindow;
        WindowSystem expected;
    } cases[] = {
        // A compositor named: Wayland, also beside an X display (XWayland) whatever the session
        // type says.
        {{"", "wayland-1", "", ""}, false, Wayland},
        {{"", "wayland-1", ":0", ""}, false, Wayland},
        {{"", "wayland-1", ":0", "x11"}, false, Wayland},
        {{"", "", "", "wayland"}, false, Wayland},
        // No compositor: X11, with or without a display to find.
        {{"", "", ":0", ""}, false, X11},
        {{"", "", ":0", "x11"}, false, X11},
        {{"", "", "", ""}, false, X11},
        // A daemon's X window is reached only through X11, where an X display is named.
        {{"", "wayland-1", ":0", "wayland"}, true, X11},
        {{"", "wayland-1", "", "wayland"}, true, Wayland},
        // The user's own choice wins, fallbacks and options read as the toolkit reads them.
        {{"xcb", "wayland-1", ":0", "wayland"}, false, X11},
        {{"xcb:nograb", "wayland-1", "", ""}, false, X11},
        {{"wayland", "", ":0", "x11"}, true, Wayland},
        {{"wayland-egl", "", "", ""}, false, Wayland},
        {{"wayland;xcb", "", ":0", ""}, false, Wayland},
        {{"offscreen", "wayland-1", ":0", "wayland"}, false, Other},
    };
    for (const Case& c : cases) {
        const SessionVariables& v = c.variables;
        SCOPED_TRACE("QT_QPA_PLATFORM=" + v.qtPlatform.toStdString() + " WAYLAND_DISPLAY=" +
                     v.waylandDisplay.toStdString() + " DISPLAY=" + v.x11Display.toStdString() +
                     " XDG_SESSION_TYPE=" + v.sessionType.toStdString() +
                     (c.drawsIntoXWindow ? " into an X window" : ""));
        EXPECT_STREQ(Name(DecideWindowSystem(v, c.drawsIntoXWindow)), Name(c.expected));
    }
}

TEST(WindowSystem, ChoiceTellsTheToolkitUnlessTheUserDid)
{
    struct Case {
        // An absent value means the variable is unset, which is kept apart from one set to an
        // empty text.
        std::optional<QByteArray> qtPlatform, waylandDisplay, x11Display;
        bool drawsIntoXWindow;
        QByteArray expectedPlatform;
    } cases[] = {
        {std::nullopt, "wayland-1", ":0", false, "wayland"},
        {std::nullopt, "wayland-1", ":0", true, "xcb"},
        {"", std::nullopt, ":0", false, "xcb"},
        {"offscreen", "wayland-1", std::nullopt, false, "offscreen"},
        {"xcb", "wayland-1", std::nullopt, false, "xcb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("expected " + c.expectedPlatform.toStdString());
        // These must be named locals: each setting has to last until the result has been read back
        // at the end of the iteration.
        const ScopedEnv platform("QT_QPA_PLATFORM", c.qtPlatform);
        const ScopedEnv wayland("WAYLAND_DISPLAY", c.waylandDisplay);
        const ScopedEnv x11("DISPLAY", c.x11Display);
        // Held unset so that the session type of the machine running the tests cannot influence a
        // row.
        const ScopedEnv session("XDG_SESSION_TYPE", std::nullopt);
        ChooseWindowSystem(c.drawsIntoXWindow);
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), c.expectedPlatform);
    }
}

// A Unix socket in a temporary folder, listening or (closed) left behind as a stale file.
class WaylandSocketTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const int fd : sockets_)
            ::close(fd);
    }

    QByteArray path(const char* name) const { return folder_.filePath(name).toLocal8Bit(); }

    // A failed ASSERT leaves only this helper, not the test that called it.
    void makeSocket(const char* name, bool listening)
    {
        const QByteArray where = path(name);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Strictly less leaves room for a closing zero byte, which the zeroed address already
        // holds. Where sun_path has 108 bytes, a path may have at most 107.
        ASSERT_LT(size_t(where.size()), sizeof(address.sun_path));
        std::memcpy(address.sun_path, where.constData(), size_t(where.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        if (listening) {
            // Listening is enough for the system to complete a connect. Nothing here accepts, so
            // clients wait in this queue of 4, which rows probing the same socket share.
            ASSERT_EQ(::listen(fd, 4), 0);
            sockets_.push_back(fd);
        } else {
            ::close(fd); // the file stays, nobody answers: a compositor that crashed
        }
    }

    // Deletes the folder with its socket files when the fixture is destroyed, which is after
    // TearDown has closed the descriptors.
    QTemporaryDir folder_;
    std::vector<int> sockets_;
};

TEST_F(WaylandSocketTest, CompositorAnswersOnlyOnAListeningSocket)
{
    makeSocket("wayland-0", true);
    makeSocket("wayland-1", true);
    makeSocket("wayland-stale", false);
    QFile plain(folder_.filePath("wayland-file"));
    // Opening for writing creates the file, giving a name that exists but is no socket.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    struct Case {
        QByteArray name;
        std::optional<QByteArray> runtime;
        bool answers;
    } cases[] = {
        {path("wayland-1"), std::nullopt, true}, // a path needs no runtime folder
        {"wayland-1", path(""), true},
        {"", path(""), true}, // no name: wayland-0
        {"wayland-2", path(""), false},
        {"wayland-stale", path(""), false},
        {"wayland-file", path(""), false},
        {"wayland-1", std::nullopt, false},
        {"", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("WAYLAND_DISPLAY=" + c.name.toStdString() +
                     " XDG_RUNTIME_DIR=" + c.runtime.value_or("(unset)").toStdString());
        const ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(WaylandCompositorAnswers(c.name), c.answers);
        // The start's display check says the same, and names the variable when it fails.
        const DisplayProbe probe = ProbeDisplay(DisplayEnvironment{"wayland", ":0", c.name});
        // The probe is handed ":0" in every row, also in those expected to fail, so a named X
        // display must not make the wayland platform count as reachable.
        EXPECT_EQ(DisplayReachable(probe), c.answers);
        EXPECT_TRUE(NoDisplayMessage(probe.environment).contains("WAYLAND_DISPLAY"));
    }
}

} // namespace
