/*
 * Checks that sending to an unreachable display returns false.
 */
#include "platform/x11/SaverMessages.h"

#include <gtest/gtest.h>

TEST(SaverMessages, SendingFailsWithoutAServer)
{
    EXPECT_FALSE(SendSaverMessage(":987654", 1, kSaverMessageClose));
}
