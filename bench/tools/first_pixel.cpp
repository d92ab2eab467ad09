// Start-time probe: runs a command and watches the X screen from outside until the first pixel
// that is not black appears; prints the milliseconds from exec to that moment, then ends the
// command (SIGTERM). The screen must be black before (an Xvfb started with -br, say).
// Usage: halverin_first_pixel [--timeout SECONDS] COMMAND [ARGS...]
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

// Every fourth row of the screen is looked at: a quarter of the server's work of reading the
// whole screen (which would slow the programs it watches), and every effect's first tick reveals
// lines or blocks taller than that, or whole columns.
constexpr int kRowStep = 4;

// True when any pixel of the rows looked at is not black. The requests go out together.
bool ScreenShowsSomething(xcb_connection_t* c, const xcb_screen_t* screen)
{
    std::vector<xcb_get_image_cookie_t> cookies;
    for (int y = 0; y < screen->height_in_pixels; y += kRowStep)
        cookies.push_back(xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0,
                                        std::int16_t(y), screen->width_in_pixels, 1, 0x00ffffffu));
    bool shown = false;
    for (const auto cookie : cookies) {
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(c, cookie, nullptr), &std::free);
        if (!image || shown)
            continue;
        const uint8_t* data = xcb_get_image_data(image.get());
        const int length = xcb_get_image_data_length(image.get());
        for (int i = 0; i < length && !shown; ++i)
            shown = data[i] != 0;
    }
    return shown;
}

void End(pid_t child)
{
    kill(child, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(child, nullptr, WNOHANG) == child)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    double timeoutSeconds = 30;
    if (argc > 2 && std::strcmp(argv[1], "--timeout") == 0) {
        timeoutSeconds = std::atof(argv[2]);
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: %s [--timeout SECONDS] COMMAND [ARGS...]\n", argv[0]);
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot reach the X display\n");
        return 2;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (ScreenShowsSomething(c, screen)) {
        std::fprintf(stderr, "the screen is not black before the start\n");
        return 2;
    }
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[first], argv + first);
        _exit(127);
    }
    if (child < 0)
        return 2;
    const auto deadline =
        start + std::chrono::milliseconds(static_cast<long>(timeoutSeconds * 1000));
    while (Clock::now() < deadline) {
        if (ScreenShowsSomething(c, screen)) {
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            std::printf("%.1f\n", ms);
            End(child);
            xcb_disconnect(c);
            return 0;
        }
        if (waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "the command ended before anything was shown\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::fprintf(stderr, "nothing shown within %.0f s\n", timeoutSeconds);
    End(child);
    xcb_disconnect(c);
    return 1;
}
