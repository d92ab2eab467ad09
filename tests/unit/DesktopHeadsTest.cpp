/*
 * Checks which rectangles have to be covered beside the one being shown. The whole returned list
 * is compared, so a missing, repeated or reordered rectangle fails a case.
 */
#include "platform/x11/DesktopHeads.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopHeads, EveryHeadBesideTheShownOneIsCoveredOnce)
{
    const QRect left(0, 0, 640, 480);
    const QRect right(640, 0, 640, 480);
    struct Case {
        const char* what;
        QRect shown;
        std::vector<QRect> screens;
        std::vector<QRect> xHeads;
        // Applies to xHeads alone; the other rectangles are already in the toolkit's units. At
        // ratio 2 a head at x 640, 640 wide, becomes 320 and 320. With odd sizes the near edge
        // rounds down and the far edge up: 641 to 644 gives 320.5 to 322, hence x 320 and width 2.
        double pixelRatio;
        std::vector<QRect> cover;
    } cases[] = {
        {"one screen", left, {left}, {}, 1.0, {}},
        {"two screens the toolkit knows", left, {left, right}, {left, right}, 1.0, {right}},
        {"a head only Xinerama reports", left, {left}, {left, right}, 1.0, {right}},
        {"the shown screen spans both heads",
         QRect(0, 0, 1280, 480),
         {QRect(0, 0, 1280, 480)},
         {left, right},
         1.0,
         {}},
        {"heads in device pixels at ratio 2",
         QRect(0, 0, 320, 240),
         {QRect(0, 0, 320, 240)},
         {left, right},
         2.0,
         {QRect(320, 0, 320, 240)}},
        {"an odd device size rounds outwards",
         QRect(0, 0, 320, 240),
         {},
         {QRect(641, 1, 3, 3)},
         2.0,
         {QRect(320, 0, 2, 2)}},
        {"empty heads are skipped", left, {left}, {QRect(640, 0, 0, 480)}, 1.0, {}},
        {"a head inside another is covered with it",
         left,
         {left},
         {QRect(640, 0, 800, 600), QRect(700, 10, 10, 10)},
         1.0,
         {QRect(640, 0, 800, 600)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HeadsToCover(c.shown, c.screens, c.xHeads, c.pixelRatio), c.cover);
    }
}

} // namespace
