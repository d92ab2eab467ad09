#include "platform/x11/DisplayCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// On a real X server (the end-to-end runner starts Xvfb with the depth it names).
TEST(DisplayCheckE2E, PaletteDisplaysFailAndDeeperOnesPass)
{
    const char* display = std::getenv("HALVERIN_E2E_DISPLAY");
    const char* depthText = std::getenv("HALVERIN_E2E_DEPTH");
    if (display == nullptr || depthText == nullptr)
        GTEST_SKIP()
            << "needs HALVERIN_E2E_DISPLAY and HALVERIN_E2E_DEPTH (tests/e2e/run_with_xvfb.sh)";
    const int depth = std::atoi(depthText);

    EXPECT_EQ(X11RootDepth(display), depth);
    EXPECT_EQ(PassesColourTest({"xcb", display}), depth > 8);
    EXPECT_TRUE(PassesColourTest({"offscreen", display}));
}

} // namespace
