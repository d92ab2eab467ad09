#include "saver/ShowCover.h"

#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Where the compositor gives input to whichever window the user is on, a cover over another
// screen passes keys, clicks and movements on, the movements in desktop coordinates: a cover's
// own coordinates would make the pointer jump from one window to the next.
TEST(ShowCover, PassesItsInputOnInDesktopCoordinates)
{
    std::vector<int> keys;
    int buttons = 0;
    std::vector<QPointF> moves;
    ShowCover cover(Qt::Window | Qt::FramelessWindowHint,
                    {[&](int key) { keys.push_back(key); }, [&] { ++buttons; },
                     [&](QPointF desktop, double) { moves.push_back(desktop); }});
    cover.setGeometry(1280, 100, 400, 300);
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));

    QTest::keyClick(&cover, Qt::Key_Right);
    QTest::keyClick(&cover, Qt::Key_Q);
    QTest::mouseClick(&cover, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(&cover, QPoint(5, 7));
    QTest::mouseMove(&cover, QPoint(200, 150));

    EXPECT_EQ(keys, (std::vector<int>{Qt::Key_Right, Qt::Key_Q}));
    EXPECT_EQ(buttons, 1);
    ASSERT_GE(moves.size(), 2u);
    EXPECT_EQ(moves[moves.size() - 2], QPointF(1285, 107));
    EXPECT_EQ(moves.back(), QPointF(1480, 250));
}

} // namespace
