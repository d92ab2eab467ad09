/*
 * Exercises the hashing, storing, checking and changing of the screen-saver password with store
 * files on disk and real dialogs. The gate and RunChangePasswordDialog block in an event loop of
 * their own, so a ModalDriver has to exist before the call; its timer finds the open dialog and
 * plays the user. A wrong guess starts a pause that belongs to the gate's checker and not to the
 * dialog, so tests wait for its end before they give the right answer. Where the saved state
 * matters, a fresh UserStore or the raw file is read.
 */
#include "platform/password/PasswordService.h"
#include "platform/password/ChangePasswordDialog.h"
#include "platform/password/PasswordGate.h"
#include "platform/password/VerifyPasswordDialog.h"
#include "platform/store/UserStore.h"
#include "tests/unit/UserStoreFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string_view>

namespace {

// Null when the dialog has no button box or the box lacks that button.
QPushButton* button(QDialog* dialog, QDialogButtonBox::StandardButton which)
{
    auto* box = dialog->findChild<QDialogButtonBox*>();
    return box ? box->button(which) : nullptr;
}

// Fields are found by object name at any depth, so the names set in the dialogs are part of what
// these tests rely on.
QLineEdit* edit(QDialog* dialog, const char* name)
{
    return dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
}

// An absent label and an empty one both give an empty string.
QString message(QDialog* dialog)
{
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("message"));
    return label ? label->text() : QString();
}

// Runs the action on the first modal dialog that opens while the caller's code runs its
// own event loop; records whether one opened at all.
class ModalDriver {
public:
    explicit ModalDriver(std::function<void(QDialog*)> action) : action_(std::move(action))
    {
        // The timer fires only while an event loop runs, which is the one inside the blocking call
        // under test. The driver must stay alive until that call returns, since the slot uses
        // `this`.
        poll_.setInterval(10);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || seen_)
                return;
            // Marked and stopped before the action runs: an action may process events itself, as
            // the waits for the pause do, and another tick would otherwise start it a second time
            // on the same dialog.
            seen_ = true;
            poll_.stop();
            action_(dialog);
        });
        poll_.start();
    }
    bool sawDialog() const { return seen_; }

private:
    std::function<void(QDialog*)> action_;
    QTimer poll_;
    bool seen_ = false;
};

class PasswordService : public UserStoreFixture {
protected:
    void storePassword(const QString& password, bool protect)
    {
        // This store is gone when the function returns, so a store the test opens later has to get
        // the values from the file.
        UserStore store(storePath());
        StoreScreenSavePassword(store, password, protect);
    }
};

} // namespace

TEST(PasswordHash, RoundTripAndRefusals)
{
    const QString password = QStringLiteral("correct horse ü");
    const QByteArray hash = HashScreenSavePassword(password);
    // "$y$" is the prefix that crypt uses for yescrypt hashes.
    EXPECT_TRUE(hash.startsWith("$y$")) << hash.constData();
    EXPECT_FALSE(hash.contains("horse"));
    EXPECT_TRUE(ScreenSavePasswordMatches(password, hash));
    // Differs only in the accent, so characters outside ASCII must not be dropped or simplified
    // before hashing.
    EXPECT_FALSE(ScreenSavePasswordMatches(QStringLiteral("correct horse u"), hash));
    EXPECT_FALSE(ScreenSavePasswordMatches(QString(), hash));
    EXPECT_NE(HashScreenSavePassword(password), hash) << "every hash has its own salt";
    // An absent or malformed hash must match nothing, whatever the password.
    EXPECT_FALSE(ScreenSavePasswordMatches(password, QByteArray()));
    EXPECT_FALSE(ScreenSavePasswordMatches(password, "not a hash"));
}

TEST_F(PasswordService, StoresOnlyTheHashAndTheSwitch)
{
    storePassword(QStringLiteral("hunter22"), true);
    EXPECT_FALSE(readRaw().contains("hunter22"));

    UserStore store(storePath());
    EXPECT_TRUE(ScreenSavePasswordSwitchedOn(store));
    const QByteArray hash = StoredScreenSavePasswordHash(store);
    EXPECT_TRUE(ScreenSavePasswordMatches(QStringLiteral("hunter22"), hash));
    // Pins the stored form: the switch is an integer and the hash is a string, both under the same
    // key. Changing a name or a type would orphan passwords already saved.
    UserStoreKey key = store.OpenKey(QStringLiteral("Control Panel\\Desktop"), false);
    EXPECT_EQ(key.ReadInteger(QStringLiteral("ScreenSaveUsePassword")), 1);
    EXPECT_EQ(key.ReadString(QStringLiteral("ScreenSave_Data")).toLatin1(), hash);

    // An empty password changes only the switch.
    StoreScreenSavePassword(store, QString(), false);
    EXPECT_FALSE(ScreenSavePasswordSwitchedOn(store));
    // A newly opened store shows that the old hash is still in the file and not merely in the
    // first store's memory.
    UserStore reopened(storePath());
    EXPECT_EQ(StoredScreenSavePasswordHash(reopened), hash);
}

TEST_F(PasswordService, UnusableStoredValuesCountAsNoPassword)
{
    // In turn: no value at all, an empty one, one of the wrong type, and text that is not a hash.
    // Each must read as no password. The switch is written as the string "1" every time, which
    // must not count as on.
    const QString lines[] = {
        QString(),
        QStringLiteral("\"ScreenSave_Data\"=\"\"\n"),
        QStringLiteral("\"ScreenSave_Data\"=dword:00000001\n"),
        QStringLiteral("\"ScreenSave_Data\"=\"plain text\"\n"),
    };
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        writeRaw(fileWithKey(QStringLiteral("Control Panel\\Desktop"),
                             QStringLiteral("\"ScreenSaveUsePassword\"=\"1\"\n") + line));
        UserStore store(storePath());
        EXPECT_TRUE(StoredScreenSavePasswordHash(store).isEmpty());
        EXPECT_FALSE(ScreenSavePasswordSwitchedOn(store)) << "a string is not a switch";
    }
}

TEST_F(PasswordService, GateLetsTheShowEndWithoutDialogWhenNothingIsProtected)
{
    struct Case {
        const char* name;
        const char* desktopValues; // the lines under "Control Panel\Desktop"; nullptr: no key
    };
    const QByteArray hash = HashScreenSavePassword(QStringLiteral("pw"));
    const QString hashLine =
        QStringLiteral("\"ScreenSave_Data\"=\"%1\"\n").arg(QString::fromLatin1(hash));
    const Case cases[] = {
        {"no key", nullptr},
        {"switch off", "\"ScreenSaveUsePassword\"=dword:00000000\n"},
        {"switch stored as text", "\"ScreenSaveUsePassword\"=\"1\"\n"},
        {"switch on, no password stored", "\"ScreenSaveUsePassword\"=dword:00000001\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case but the last gets a valid hash, so that only the state of the switch can keep
        // the dialog away; the last has the switch on and the hash missing. Without a key the
        // whole folder is removed, and the store opens with no file.
        if (c.desktopValues)
            writeRaw(fileWithKey(QStringLiteral("Control Panel\\Desktop"),
                                 QString::fromLatin1(c.desktopValues) +
                                     (std::string_view(c.name) == "switch on, no password stored"
                                          ? QString()
                                          : hashLine)));
        else
            QDir(folder()).removeRecursively();
        UserStore store(storePath());
        PasswordGate gate(&store);
        // Rejects a dialog that should not have opened, so that a failure is reported instead of
        // the test hanging in the modal loop.
        ModalDriver driver([](QDialog* d) { d->reject(); });
        EXPECT_TRUE(gate.showMayEnd(nullptr));
        // Gives the driver, which polls every 10 ms, about three chances to notice a dialog.
        QTest::qWait(30);
        EXPECT_FALSE(driver.sawDialog());
    }
    // With no store there is nothing to protect, so the show may end.
    PasswordGate withoutStore(nullptr);
    EXPECT_TRUE(withoutStore.showMayEnd(nullptr));
}

TEST_F(PasswordService, GateReadsThePasswordWhenAsked)
{
    UserStore store(storePath());
    PasswordGate gate(&store); // made before any password exists
    // A gate that had read the store in its constructor would still see no password here and let
    // the show end without asking.
    StoreScreenSavePassword(store, QStringLiteral("later"), true);
    ModalDriver driver(
        [](QDialog* d) { QTest::mouseClick(button(d, QDialogButtonBox::Cancel), Qt::LeftButton); });
    EXPECT_FALSE(gate.showMayEnd(nullptr));
    EXPECT_TRUE(driver.sawDialog());
}

// A wrong password: the field keeps the focus but takes no typing, and neither Return nor
// Escape nor the buttons do anything until the pause is over; the right one is then accepted.
TEST_F(PasswordService, WrongPasswordPausesEveryWayOfAnswering)
{
    storePassword(QStringLiteral("open sesame"), true);
    UserStore store(storePath());
    PasswordGate gate(&store);

    int ticksDuringPause = 0;
    QTimer showTimer; // stands for the show's timers, which must go on during the pause
    showTimer.setInterval(20);
    bool pausing = false;
    // Adds one for a tick during the pause and nothing otherwise, as the bool converts to 1 or 0.
    QObject::connect(&showTimer, &QTimer::timeout, [&] { ticksDuringPause += pausing; });
    showTimer.start();

    QString wrongMessage;
    bool answeredDuringPause = false;
    ModalDriver driver([&](QDialog* d) {
        auto* dialog = qobject_cast<VerifyPasswordDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        QLineEdit* field = edit(d, "password");
        QTest::keyClicks(field, QStringLiteral("open sesam"));
        QTest::keyClick(field, Qt::Key_Return);
        // The Return key is handled before keyClick returns, so the pause must already have begun.
        pausing = dialog->IsPausing();
        EXPECT_TRUE(pausing);
        wrongMessage = message(d);
        EXPECT_TRUE(field->text().isEmpty()) << "the typed text is not kept";
        // Everything a guesser might press during the pause.
        QTest::keyClicks(field, QStringLiteral("open sesame"));
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Escape);
        QTest::mouseClick(button(d, QDialogButtonBox::Ok), Qt::LeftButton);
        QTest::mouseClick(button(d, QDialogButtonBox::Cancel), Qt::LeftButton);
        // A dialog that is no longer visible was closed by one of the keys or buttons above.
        answeredDuringPause = !d->isVisible();
        EXPECT_TRUE(field->text().isEmpty()) << "typing during the pause is not taken";
        EXPECT_EQ(d->focusWidget(), field) << "the focus stays in the field";
        // Waiting here runs the event loop, which lets both the pause and the show timer go on.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->IsPausing(); }, 3000));
        pausing = false;
        QTest::keyClicks(field, QStringLiteral("open sesame"));
        QTest::keyClick(field, Qt::Key_Return);
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(gate.showMayEnd(nullptr));
    EXPECT_TRUE(driver.sawDialog());
    EXPECT_FALSE(answeredDuringPause);
    EXPECT_TRUE(wrongMessage.contains(QStringLiteral("Wrong password")));
    // The clock was started before the dialog opened and so covers the whole pause. A tenth is
    // allowed for timers that fire slightly early.
    EXPECT_GE(clock.elapsed(), PasswordChecker::kRetryPauseMs * 9 / 10);
    // Ten ticks of 20 ms need at least about 200 ms of running event loop within the pause.
    EXPECT_GE(ticksDuringPause, 10) << "timers must keep running during the pause";
}

// Closing the dialog from outside counts as Cancel, even during the pause; the next dialog
// starts in what is left of the pause, and the right password works after it.
TEST_F(PasswordService, PauseOutlivesTheDialog)
{
    storePassword(QStringLiteral("pw"), true);
    UserStore store(storePath());
    // One gate serves both dialogs, because it owns the checker that remembers the pause.
    PasswordGate gate(&store);
    {
        ModalDriver driver([](QDialog* d) {
            QTest::keyClicks(edit(d, "password"), QStringLiteral("guess"));
            QTest::keyClick(edit(d, "password"), Qt::Key_Return);
            d->close(); // as the window manager's close button would
        });
        EXPECT_FALSE(gate.showMayEnd(nullptr));
        EXPECT_TRUE(driver.sawDialog());
    }
    EXPECT_TRUE(gate.checker().isPausing());
    bool startedPausing = false;
    ModalDriver driver([&](QDialog* d) {
        auto* dialog = qobject_cast<VerifyPasswordDialog*>(d);
        // Read before anything is typed, so a pause seen here can only come from the guess in the
        // first dialog.
        startedPausing = dialog->IsPausing();
        QTest::keyClicks(edit(d, "password"), QStringLiteral("pw"));
        QTest::keyClick(edit(d, "password"), Qt::Key_Return);
        EXPECT_TRUE(d->isVisible()) << "the right password typed during the pause is not taken";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->IsPausing(); }, 3000));
        QTest::keyClicks(edit(d, "password"), QStringLiteral("pw"));
        QTest::keyClick(edit(d, "password"), Qt::Key_Return);
    });
    EXPECT_TRUE(gate.showMayEnd(nullptr));
    EXPECT_TRUE(startedPausing);
}

TEST(PasswordChecker, AtMostOneCheckPerPauseHoweverOftenAsked)
{
    const QByteArray hash = HashScreenSavePassword(QStringLiteral("right"));
    PasswordChecker checker;
    // The window is counted from the end of the first wrong guess, as the pause is: however
    // long a loaded machine takes to hash, a second wrong guess fits in it and a third does not.
    ASSERT_EQ(checker.check(QStringLiteral("guess"), hash), PasswordChecker::Result::Wrong);
    // Starts at one for the guess made just above.
    int wrong = 1, refused = 0;
    QElapsedTimer clock;
    clock.start();
    // The window is one and a half pauses long. The next guess is checked after one pause at the
    // earliest, and a third could follow only after two, beyond the window; hence at most two
    // wrong results.
    while (clock.elapsed() < PasswordChecker::kRetryPauseMs * 3 / 2) {
        switch (checker.check(QStringLiteral("guess"), hash)) {
        case PasswordChecker::Result::Wrong:
            ++wrong;
            break;
        case PasswordChecker::Result::Pausing:
            ++refused;
            break;
        case PasswordChecker::Result::Right:
            ADD_FAILURE();
            break;
        }
    }
    EXPECT_LE(wrong, 2);
    EXPECT_GE(wrong, 1);
    EXPECT_GT(refused, 0);
    // A second wrong guess taken shortly after the first pause began a new one, which still has
    // about half its length to run when the loop ends.
    EXPECT_EQ(checker.check(QStringLiteral("right"), hash), PasswordChecker::Result::Pausing)
        << "not even the right password is checked during the pause";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !checker.isPausing(); }, 3000));
    EXPECT_EQ(checker.check(QStringLiteral("right"), hash), PasswordChecker::Result::Right);
}

TEST_F(PasswordService, CancelIsRefused)
{
    storePassword(QStringLiteral("pw"), true);
    UserStore store(storePath());
    PasswordGate gate(&store);
    // The Cancel button comes first, then Escape, on the same gate. Escape does nothing during a
    // pause, so the second round also depends on Cancel not having started one.
    for (bool escape : {false, true}) {
        ModalDriver driver([escape](QDialog* d) {
            if (escape)
                QTest::keyClick(edit(d, "password"), Qt::Key_Escape);
            else
                QTest::mouseClick(button(d, QDialogButtonBox::Cancel), Qt::LeftButton);
        });
        EXPECT_FALSE(gate.showMayEnd(nullptr));
        EXPECT_TRUE(driver.sawDialog());
    }
}

// The change dialog driven through its widgets; each case starts from the given stored
// state and checks what is stored afterwards.
TEST_F(PasswordService, ChangeDialogStoresWhatTheUserConfirms)
{
    // `check` is the state the box should have when the dialog is answered, and `closes` tells
    // whether that answer may close it. The two After fields describe the store at the end: "empty
    // entries keep the password" begins with "old" and the switch off, ticks the box, and ends
    // with "old" and the switch on.
    struct Case {
        const char* name;
        const char* oldPassword; // nullptr: none stored
        bool oldSwitch;
        const char* first;
        const char* second;
        bool check;
        bool cancel;
        bool closes;
        const char* passwordAfter; // nullptr: none stored
        bool switchAfter;
    };
    const Case cases[] = {
        {"new password, protected", nullptr, false, "s3cret", "s3cret", true, false, true, "s3cret",
         true},
        {"new password, unprotected", nullptr, false, "s3cret", "s3cret", false, false, true,
         "s3cret", false},
        {"replaces the old password", "old", true, "new", "new", true, false, true, "new", true},
        {"entries differ", "old", true, "abc", "abd", true, false, false, "old", true},
        {"protection without any password", nullptr, false, "", "", true, false, false, nullptr,
         false},
        {"empty entries keep the password", "old", false, "", "", true, false, true, "old", true},
        {"switch off alone", "old", true, "", "", false, false, true, "old", false},
        {"cancel stores nothing", "old", true, "new", "new", false, true, true, "old", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case stored, so that a null oldPassword really means none.
        QDir(folder()).removeRecursively();
        if (c.oldPassword)
            storePassword(QString::fromUtf8(c.oldPassword), c.oldSwitch);

        UserStore store(storePath());
        ChangePasswordDialog dialog(store);
        dialog.show();
        auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("passwordProtected"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), c.oldSwitch) << "the box shows the stored switch";
        // A click toggles the box, so it is made only when the state differs. It is aimed near the
        // left edge, at the indicator, because the middle of a wide check box can lie beyond its
        // label, where clicks have no effect.
        if (box->isChecked() != c.check)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        EXPECT_EQ(box->isChecked(), c.check);
        QTest::keyClicks(edit(&dialog, "newPassword"), QString::fromUtf8(c.first));
        QTest::keyClicks(edit(&dialog, "confirmPassword"), QString::fromUtf8(c.second));
        QTest::mouseClick(
            button(&dialog, c.cancel ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok),
            Qt::LeftButton);

        EXPECT_EQ(dialog.isVisible(), !c.closes);
        if (!c.closes) {
            // A dialog that refuses the entries has to say why.
            EXPECT_FALSE(message(&dialog).isEmpty());
        } else {
            EXPECT_EQ(dialog.result(), c.cancel ? QDialog::Rejected : QDialog::Accepted);
        }

        // Opened after the dialog has been answered, to read what was really saved.
        UserStore after(storePath());
        const QByteArray hash = StoredScreenSavePasswordHash(after);
        if (c.passwordAfter) {
            EXPECT_TRUE(ScreenSavePasswordMatches(QString::fromUtf8(c.passwordAfter), hash));
        } else {
            EXPECT_TRUE(hash.isEmpty());
        }
        EXPECT_EQ(ScreenSavePasswordSwitchedOn(after), c.switchAfter);
        // An empty string is contained in any text, so the search makes sense only where something
        // was typed. It also covers refused and cancelled entries, which must not reach the disk
        // either.
        if (*c.first) {
            EXPECT_FALSE(readRaw().contains(c.first)) << "clear text on disk";
        }
    }
}

TEST_F(PasswordService, ChangeDialogReportsAStoreThatCannotBeWritten)
{
    // A regular file in the folder's place makes writing below it fail for every user, whereas
    // denied permissions would not stop root.
    QFile blocker(folder()); // the store's folder is a regular file
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    UserStore store(storePath());
    ChangePasswordDialog dialog(store);
    dialog.show();
    QTest::keyClicks(edit(&dialog, "newPassword"), QStringLiteral("pw"));
    QTest::keyClicks(edit(&dialog, "confirmPassword"), QStringLiteral("pw"));
    QTest::mouseClick(button(&dialog, QDialogButtonBox::Ok), Qt::LeftButton);
    // The dialog stays open after the failed write, so the user sees the message and does not take
    // the password for changed.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(message(&dialog).contains(QStringLiteral("could not be stored")))
        << message(&dialog).toStdString();
}

TEST_F(PasswordService, RunChangePasswordDialogStandsAloneWithoutAnOwner)
{
    UserStore store(storePath());
    ModalDriver driver([](QDialog* d) {
        // Runs inside the dialog's own event loop; the click on Ok at the end is what lets the
        // call below return.
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Change Password"));
        QTest::keyClicks(edit(d, "newPassword"), QStringLiteral("pw"));
        QTest::keyClicks(edit(d, "confirmPassword"), QStringLiteral("pw"));
        QTest::mouseClick(button(d, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    // A window id that names no window: the dialog opens on its own.
    EXPECT_TRUE(RunChangePasswordDialog(0x7ffffff0, store));
    EXPECT_TRUE(driver.sawDialog());
    EXPECT_TRUE(
        ScreenSavePasswordMatches(QStringLiteral("pw"), StoredScreenSavePasswordHash(store)));
}
