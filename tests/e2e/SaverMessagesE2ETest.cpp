#include "platform/x11/SaverMessages.h"

#include <gtest/gtest.h>

// Senders for the end-to-end test of the show's private messages: they run only when the
// test script names a display and a show window.
namespace {
void SendToShow(long number)
{
    const QByteArray display = qgetenv("HALVERIN_E2E_DISPLAY");
    const QByteArray window = qgetenv("HALVERIN_E2E_WINDOW");
    if (display.isEmpty() || window.isEmpty())
        GTEST_SKIP() << "needs HALVERIN_E2E_DISPLAY and HALVERIN_E2E_WINDOW";
    EXPECT_TRUE(SendSaverMessage(display, window.toULong(), number));
}
} // namespace

TEST(SaverMessagesE2E, SendIgnored) { SendToShow(kSaverMessageIgnored); }
TEST(SaverMessagesE2E, SendClose) { SendToShow(kSaverMessageClose); }
