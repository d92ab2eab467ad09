#include "platform/x11/WindowActivations.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

void Send(QWidget& window, QEvent::Type type)
{
    QEvent event(type);
    QApplication::sendEvent(&window, &event);
}

// A window and the activations reported for it.
struct Watched {
    QWidget window;
    int reports = 0;
    WindowActivations activations{&window, [this] { ++reports; }};
};

// Keeps the window system's activations from a window, as where no window manager runs (the
// filter installed last sees the events first).
struct NoWindowManager : QObject {
    explicit NoWindowManager(QWidget& window) { window.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        return event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate;
    }
};

} // namespace

// Shown and never activated (no window manager): the first activation comes all the same, once.
TEST(WindowActivations, TheFirstComesWithTheShowAlone)
{
    Watched w;
    NoWindowManager noManager(w.window);
    QTest::qWait(20);
    EXPECT_EQ(w.reports, 0) << "before the show";
    w.window.show();
    EXPECT_EQ(w.reports, 0) << "from the event loop, not inside show()";
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.reports == 1; }, 2000));
    QTest::qWait(20);
    EXPECT_EQ(w.reports, 1);
    EXPECT_EQ(w.activations.count(), 1);
    w.window.hide();
    w.window.show();
    QTest::qWait(20);
    EXPECT_EQ(w.reports, 1) << "shown again: no activation of its own";
}

// The activation a window manager gives right after the show is the first one, whichever of
// the two comes first; later activations count each time the window had lost its place.
TEST(WindowActivations, LaterOnesFollowALoss)
{
    for (const bool managerFirst : {false, true}) {
        SCOPED_TRACE(managerFirst);
        Watched w;
        w.window.show();
        if (managerFirst)
            Send(w.window, QEvent::WindowActivate);
        QTest::qWait(20);
        Send(w.window, QEvent::WindowActivate);
        EXPECT_EQ(w.reports, 1);

        // A dialog takes the place and gives it back, twice over; a second loss in a row is
        // still one.
        for (int round = 2; round <= 3; ++round) {
            Send(w.window, QEvent::WindowDeactivate);
            Send(w.window, QEvent::WindowDeactivate);
            EXPECT_EQ(w.reports, round - 1);
            Send(w.window, QEvent::WindowActivate);
            Send(w.window, QEvent::WindowActivate);
            EXPECT_EQ(w.reports, round);
        }
    }
}
