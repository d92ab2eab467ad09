#include "saver/ShowWindow.h"
#include "platform/password/PasswordService.h"
#include "platform/store/UserStore.h"
#include "saver/Settings.h"
#include "tests/unit/ScopedEnvironment.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A real show in the offscreen window system, with its media in a private folder and a
// stored password.
class ShowWindowTest : public PrivateRuntimeDir {
protected:
    ShowWindowTest()
    {
        StoreScreenSavePassword(store_, QStringLiteral("pw"), true);
        settings_.PlayMusic = false;
        settings_.ShowFlag = true;
        settings_.WaitBetweenFrames = 10;
        settings_.TransEffects = QStringLiteral("000000100"); // large contracting blocks: slow
    }

    QTemporaryDir storeDir_;
    UserStore store_{storeDir_.path() + QStringLiteral("/user.reg")};
    SaverSettings settings_;
};

// Presses Cancel on the first password dialog that opens; records whether one did.
struct CancelNextDialog {
    CancelNextDialog()
    {
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll.stop();
            seen = true;
            QTest::mouseClick(
                dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel),
                Qt::LeftButton);
        });
        poll.start();
    }
    QTimer poll;
    bool seen = false;
};

} // namespace

// The password check cancelled in the middle of a transition: the window becomes active
// again, and the picture cycle must go on (the pause starts: the flag waves) instead of
// standing still for good.
TEST_F(ShowWindowTest, CancelledPasswordCheckDuringATransitionKeepsTheCycleGoing)
{
    ShowWindow window(settings_, ShowWindow::Kind::RealShow, &store_);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(2000); // well inside the first transition
    CancelNextDialog cancel;
    QTest::keyClick(&window, Qt::Key_A);
    ASSERT_TRUE(cancel.seen);
    ASSERT_TRUE(window.isVisible()) << "cancelled: the show goes on";

    QTest::qWait(500); // the ticks already queued when the dialog closed
    const QImage afterCancel = window.grab().toImage();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.grab().toImage() != afterCancel; }, 5000))
        << "the show stands still after the cancel";
    window.close();
}

// After a cancelled password check the window is activated again, and the cycle starts again
// from the lowest selected picture: picture 3 comes again before picture 5.
TEST_F(ShowWindowTest, AfterACancelledPasswordTheLowestSelectedPictureComesNext)
{
    settings_.ShowPictures = QStringLiteral("00101");
    settings_.WaitBetweenFrames = 2;
    ShowWindow window(settings_, ShowWindow::Kind::RealShow, &store_);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.pictureNumber() == 3; }, 15000));
    CancelNextDialog cancel;
    QTest::keyClick(&window, Qt::Key_A);
    ASSERT_TRUE(cancel.seen);
    ASSERT_TRUE(window.isVisible()) << "cancelled: the show goes on";
    // The picture numbers in turn from now on (0 while none is being shown), until the next
    // picture starts.
    std::vector<int> shown{3};
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const int now = window.pictureNumber();
            if (now != shown.back())
                shown.push_back(now);
            return shown.size() >= 2 && shown.back() != 0;
        },
        30000))
        << "no picture came after the cancel";
    EXPECT_EQ(shown.back(), 3) << "not the lowest selected picture";
    window.close();
}

// The flag's timer wakes the program every 150 ms: it runs only when the flag is shown.
TEST_F(ShowWindowTest, FlagTimerRunsOnlyWithTheFlag)
{
    for (const bool flag : {false, true}) {
        SCOPED_TRACE(flag);
        settings_.ShowFlag = flag;
        ShowWindow window(settings_, ShowWindow::Kind::TestShow, nullptr);
        const auto* timer = window.findChild<QTimer*>(QStringLiteral("flagTimer"));
        ASSERT_NE(timer, nullptr);
        EXPECT_FALSE(timer->isActive()) << "before the show starts";
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The show has started (and loaded its flag) once the first picture begins to appear.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QImage shown = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
                for (int y = 0; y < shown.height(); y += 4)
                    for (int x = 0; x < shown.width(); x += 4)
                        if (qRed(shown.pixel(x, y)) | qGreen(shown.pixel(x, y)) |
                            qBlue(shown.pixel(x, y)))
                            return true;
                return false;
            },
            15000));
        EXPECT_EQ(timer->isActive(), flag);
        window.close();
    }
}
