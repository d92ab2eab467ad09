// The setup dialog driven through its controls: the activation, every control's effect on
// the settings, OK, Cancel, a failing save, the temporary bitmaps and the Test show.
#include "saver/setup/FolderListView.h"
#include "saver/setup/MusicPage.h"
#include "tests/unit/SetupTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTabWidget>
#include <QWheelEvent>

#include <functional>

namespace {

// Both values are lines of the settings text, joined by a newline but without one at the end, so a
// test that adds a value starts it with its own "\n".
const QString kFullPicked =
    QStringLiteral("\"RandomImagePosition\"=dword:00000000\n\"StretchImagesToFit\"=dword:00000001");
const QString kRandomPicked =
    QStringLiteral("\"RandomImagePosition\"=dword:00000001\n\"StretchImagesToFit\"=dword:00000000");
// The temporary bitmaps: the tests expect all four in the temporary folder while the dialog is
// open and none of them once it has closed.
const char* kBitmaps[] = {"jj11.bmp", "jj12.bmp", "znvfq1.bmp", "znvfq2.bmp"};

// One activation: the settings text and screen size that go in, then what the two boxes and the
// warning must show. The five flags are filled by position below, so their order here matters.
struct PlacementCase {
    const char* name;
    QString stored;
    QSize screen;
    bool stretchChecked, stretchEnabled, randomChecked, randomEnabled, warning;
};

class SetupDialogTest : public SetupDialogFixture {
protected:
    // Gives the named control the keyboard focus and presses key as the keyboard does: through
    // the window, to whatever has the focus.
    void pressOn(const char* name, Qt::Key key)
    {
        // The key goes to the window, not to the widget, so this call decides who receives it.
        focus(name);
        QTest::keyClick(dialog_->windowHandle(), key);
    }

    // ASSERT_TRUE returns from the function it stands in, so this helper has to return void.
    void focus(const char* name)
    {
        // A widget has the focus only while its window is the active one, so the activation must
        // be waited for before the focus is set and checked.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
        auto* target = child<QWidget>(name);
        target->setFocus(Qt::TabFocusReason);
        // Setting the focus fails silently on a widget that is disabled or not shown; without this
        // check the key would land elsewhere and the test would judge the wrong control.
        ASSERT_TRUE(target->hasFocus()) << name;
    }
};

// Presses Q on every Test show once it has laid itself out; while it lives, a show that has not
// ended 15 s after the start fails the test and is closed.
class TestShowEnder {
public:
    // Works by timers because the press on Test does not return until the show has ended: only the
    // event loop running meanwhile can reach the show. An instance must therefore exist before the
    // button is pressed.
    TestShowEnder()
    {
        ender_.setInterval(100);
        QObject::connect(&ender_, &QTimer::timeout, [this] {
            // The show is recognised by its class name among the application's top-level windows.
            // A width of 1 or less means it has not been laid out yet; the next tick, 100 ms
            // later, looks again.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->inherits("ShowWindow") && w->isVisible() && w->width() > 1) {
                    showSeen = true;
                    QTest::keyClick(w, Qt::Key_Q);
                }
        });
        ender_.start();
        guard_.setSingleShot(true);
        QObject::connect(&guard_, &QTimer::timeout, [] {
            ADD_FAILURE() << "the test show did not end";
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->inherits("ShowWindow"))
                    w->close();
        });
        guard_.start(15000);
    }

    // Set before the key is sent and read after the show has ended, so a Test button that shows
    // nothing is told apart from a show that ended properly.
    bool showSeen = false;

private:
    // Being members, both timers stop when the object is destroyed, so neither can fire into a
    // later round or test.
    QTimer ender_;
    QTimer guard_;
};
class PlacementTest : public SetupDialogFixture,
                      public ::testing::WithParamInterface<PlacementCase> {};

} // namespace

TEST_P(PlacementTest, ActivationSetsTheBoxesByScreenSize)
{
    const PlacementCase& c = GetParam();
    writeSettings(c.stored);
    open(c.screen);
    auto* stretch = child<QCheckBox>("stretchBox");
    auto* random = child<QCheckBox>("randomPositionBox");
    EXPECT_EQ(stretch->isChecked(), c.stretchChecked);
    EXPECT_EQ(stretch->isEnabled(), c.stretchEnabled);
    EXPECT_EQ(random->isChecked(), c.randomChecked);
    EXPECT_EQ(random->isEnabled(), c.randomEnabled);
    // A label without text compares equal to the null QString() expected when there is no warning.
    const QString warning = child<QLabel>("lowResolutionWarning")->text();
    EXPECT_EQ(warning,
              c.warning ? QStringLiteral("Your screen is set up with a small resolution. Thus, the "
                                         "images will be scaled to full-screen.")
                        : QString());
    // The settings in memory must agree with the boxes, also when the screen size overruled the
    // stored choice: at 1023x768 a stored random position becomes stretch on, random off.
    EXPECT_EQ(settings_.StretchImagesToFit, c.stretchChecked);
    EXPECT_EQ(settings_.RandomImagePosition, c.randomChecked);
}

// 1024x768 is the smallest screen that keeps the stored choice. One pixel less in either
// direction, 1023x768 or 1024x767, forces stretching, disables both boxes and shows the warning.
// On a large enough screen a checked box disables the other, and with neither checked both can be
// used. The names become part of the test names, which allow only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    SetupDialog, PlacementTest,
    ::testing::Values(
        PlacementCase{"stretch_1024x768",
                      kFullPicked,
                      {1024, 768},
                      true,
                      true,
                      false,
                      false,
                      false},
        PlacementCase{"random_1024x768",
                      kRandomPicked,
                      {1024, 768},
                      false,
                      false,
                      true,
                      true,
                      false},
        PlacementCase{"random_1023x768",
                      kRandomPicked,
                      {1023, 768},
                      true,
                      false,
                      false,
                      false,
                      true},
        PlacementCase{"random_1024x767",
                      kRandomPicked,
                      {1024, 767},
                      true,
                      false,
                      false,
                      false,
                      true},
        PlacementCase{
            "neither_1024x768",
            QStringLiteral("\"RandomImagePosition\"=dword:0\n\"StretchImagesToFit\"=dword:0"),
            {1024, 768},
            false,
            true,
            false,
            true,
            false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupDialogTest, StoredWaitIsShownWithinTwoToSixtyAndTheCorrectionStored)
{
    // Stored and shown value: 0 and 1 lie below the range and rise to 2, 61 lies above it and
    // falls to 60, and 7 is inside and stays.
    for (const auto& [stored, shown] : {std::pair{0, 2}, {1, 2}, {61, 60}, {7, 7}}) {
        SCOPED_TRACE(stored);
        // Written as eight hexadecimal digits padded with zeros, the form of a dword value: 61
        // becomes 0000003d.
        writeSettings(
            QStringLiteral("\"WaitBetweenFrames\"=dword:%1").arg(stored, 8, 16, QChar(u'0')));
        open();
        EXPECT_EQ(child<QSpinBox>("waitSpin")->value(), shown);
        // The correction reaches the settings as the dialog opens, before any control is touched;
        // OK then has to write the corrected number.
        EXPECT_EQ(settings_.WaitBetweenFrames, shown);
        click("okButton");
        EXPECT_EQ(storedSettings().WaitBetweenFrames, shown);
    }
}

namespace {
// The centre of one of the spin box's arrow buttons, as its style draws them.
QPoint ArrowCentre(QSpinBox* spin, QStyle::SubControl arrow)
{
    // The spin box fills in such an option itself only through a protected method, so it is
    // rebuilt here. Frame and button symbols matter because the style may place the arrows
    // differently for them.
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    option.subControls = QStyle::SC_All;
    option.buttonSymbols = spin->buttonSymbols();
    option.frame = spin->hasFrame();
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    // The rectangle is in the spin box's own coordinates, which is what QTest::mouseClick expects.
    return spin->style()->subControlRect(QStyle::CC_SpinBox, &option, arrow, spin).center();
}

// Turns the wheel over the middle of target. Qt counts wheel angles in eighths of a degree, so 15
// degrees become 120, one notch of an ordinary mouse; a positive angle means up. The event is
// delivered before the function returns, so the caller can check the effect at once.
void Wheel(QWidget* target, int degrees)
{
    const QPointF centre = QRectF(target->rect()).center();
    QWheelEvent wheel(centre, target->mapToGlobal(centre), QPoint(), QPoint(0, degrees * 8),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

// One way to act on the spin box and the difference it must make to the value; 0 stands for input
// that has to be ignored.
struct WaitInput {
    const char* name;
    std::function<void(QSpinBox*)> apply;
    int change;
};
} // namespace

TEST_F(SetupDialogTest, WaitChangesOnlyByTheArrows)
{
    // Hexadecimal a is 10, far enough from both ends of the range 2 to 60 that a step either way
    // is never cut off.
    writeSettings(QStringLiteral("\"WaitBetweenFrames\"=dword:0000000a"));
    open();
    // The dialog opens on another page, so the page at index 1 is brought to the front before the
    // mouse is used on the spin box.
    dialog_->findChild<QTabWidget*>()->setCurrentIndex(1);
    auto* spin = child<QSpinBox>("waitSpin");
    auto* text = spin->findChild<QLineEdit*>();
    ASSERT_NE(text, nullptr);
    const WaitInput inputs[] = {
        {"Up key", [](QSpinBox* s) { QTest::keyClick(s, Qt::Key_Up); }, +1},
        {"Down key", [](QSpinBox* s) { QTest::keyClick(s, Qt::Key_Down); }, -1},
        {"up arrow",
         [](QSpinBox* s) {
             QTest::mouseClick(s, Qt::LeftButton, {}, ArrowCentre(s, QStyle::SC_SpinBoxUp));
         },
         +1},
        {"down arrow",
         [](QSpinBox* s) {
             QTest::mouseClick(s, Qt::LeftButton, {}, ArrowCentre(s, QStyle::SC_SpinBoxDown));
         },
         -1},
        {"PageUp", [](QSpinBox* s) { QTest::keyClick(s, Qt::Key_PageUp); }, 0},
        {"PageDown", [](QSpinBox* s) { QTest::keyClick(s, Qt::Key_PageDown); }, 0},
        {"wheel up", [](QSpinBox* s) { Wheel(s, 15); }, 0},
        {"wheel down", [](QSpinBox* s) { Wheel(s, -15); }, 0},
        {"a typed digit", [](QSpinBox* s) { QTest::keyClicks(s, QStringLiteral("3")); }, 0},
        {"Backspace", [](QSpinBox* s) { QTest::keyClick(s, Qt::Key_Backspace); }, 0},
    };
    for (const WaitInput& input : inputs) {
        SCOPED_TRACE(input.name);
        // Read anew in each round, since the steps add up: the value goes 10, 11, 10, 11, 10 and
        // must then stay at 10 through the six ignored inputs.
        const int before = spin->value();
        input.apply(spin);
        EXPECT_EQ(spin->value(), before + input.change);
        // Ignored input must not reach the settings either, even if the box were to put its text
        // right afterwards.
        EXPECT_EQ(settings_.WaitBetweenFrames, before + input.change);
    }
    // From 10 a step of -20 would give -10; it stops at the minimum, 2.
    spin->stepBy(-20);
    EXPECT_EQ(settings_.WaitBetweenFrames, 2);

    // The context menu offers the text's own entries, none that steps.
    QStringList offered;
    // The menu keeps sendEvent below from returning while it is open, so a timer has to read its
    // entries and close it from inside the menu's event loop. Without it the test would hang
    // there.
    QTimer reader;
    reader.setInterval(20);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        // Until the menu is up there is no active popup; the cast then gives null and the tick
        // does nothing.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (const QAction* action : menu->actions())
                if (!action->isSeparator())
                    offered << action->text();
            menu->close();
        }
    });
    reader.start();
    QContextMenuEvent request(QContextMenuEvent::Mouse, text->rect().center(),
                              text->mapToGlobal(text->rect().center()));
    QApplication::sendEvent(text, &request); // returns when the menu has closed
    reader.stop();
    // Without this check the loop below would also pass if no menu had appeared at all.
    EXPECT_FALSE(offered.isEmpty());
    for (const QString& entry : offered)
        EXPECT_FALSE(entry.contains(QStringLiteral("Step"), Qt::CaseInsensitive))
            << entry.toStdString();
    EXPECT_EQ(spin->value(), 2);
}

TEST_F(SetupDialogTest, ShortAndLongEffectStringsStayUntilTheListIsClicked)
{
    // One string shorter and one longer than the list: 3 characters, and 35 of which only the last
    // five, beyond the 30 items, are ones.
    for (const QString& stored :
         {QStringLiteral("101"), QString(30, u'0') + QStringLiteral("11111")}) {
        SCOPED_TRACE(stored.toStdString());
        writeSettings(QStringLiteral("\"TransEffects\"=\"%1\"").arg(stored));
        open();
        auto* list = child<QListWidget>("effectList");
        ASSERT_EQ(list->count(), 30);
        // A missing character counts as unchecked and a surplus one is ignored: "101" checks items
        // 0 and 2, the long string checks none. The length is compared first so that stored[i] is
        // never read past the end.
        for (int i = 0; i < 30; ++i)
            EXPECT_EQ(list->item(i)->checkState() == Qt::Checked,
                      i < stored.size() && stored[i] == u'1')
                << i;
        // Showing the list must not bring the string to 30 characters; only a user's change may do
        // that.
        EXPECT_EQ(settings_.TransEffects, stored);
        // Right and middle clicks, on an item's check box or its text, toggle and store nothing.
        const QRect second = list->visualItemRect(list->item(1));
        // Item 1 is unchecked under both strings, so a stray toggle would show in its state as
        // well as in the stored text.
        for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton})
            for (const QPoint at : {QPoint(second.left() + 8, second.center().y()),
                                    second.center() + QPoint(60, 0)}) {
                QTest::mouseClick(list->viewport(), button, {}, at);
                EXPECT_EQ(settings_.TransEffects.toStdString(), stored.toStdString()) << button;
                EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
            }
        // A left click on an item's text toggles nothing, yet makes the string one character per
        // item.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center() + QPoint(60, 0));
        // Cut to 30, then filled up with zeros: "101" becomes 101 and 27 zeros, while the 35
        // characters lose their five ones and leave 30 zeros.
        EXPECT_EQ(settings_.TransEffects, stored.left(30).leftJustified(30, u'0'));
        list->item(1)->setCheckState(Qt::Checked); // as the keyboard's Space does
        EXPECT_EQ(settings_.TransEffects.at(1), u'1');
        EXPECT_EQ(settings_.TransEffects.size(), 30);
        // Closes the dialog without saving before the next round writes its own settings.
        dialog_->reject();
    }
}

TEST_F(SetupDialogTest, TheListNamesTheEffectsInOrder)
{
    // Item positions are what the characters of the effect string refer to, so the order matters
    // as much as the names. The comparison is exact: the blank at the end of item 2 belongs to the
    // name.
    open();
    auto* list = child<QListWidget>("effectList");
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Curtain - Horizontal"));
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("Multiple Curtains - Horizontal "));
    EXPECT_EQ(list->item(15)->text(), QStringLiteral("Block Triangular Wipe"));
    EXPECT_EQ(list->item(29)->text(), QStringLiteral("Block Dissolve - Upward"));
}

TEST_F(SetupDialogTest, MusicFolderOpensWhenItExistsAndStaysStoredWhenNot)
{
    QTemporaryDir music;
    // Creates both levels at once. The names contain blanks and a letter outside ASCII, so the
    // paths have to survive both.
    QDir(music.path()).mkpath(QStringLiteral("Songs of mine/Ünter"));
    writeSettings(QStringLiteral("\"MusicDir\"=\"%1/\"").arg(music.path()));
    open();
    EXPECT_EQ(settings_.MusicDir, music.path()); // the list's own form: no trailing '/'

    writeSettings(QStringLiteral("\"MusicDir\"=\"/no/such/folder\""));
    open();
    // A folder that does not exist keeps its place in the settings but is given a closing '/',
    // whereas the existing one above lost its own.
    EXPECT_EQ(settings_.MusicDir, QStringLiteral("/no/such/folder/"));
    // The user opens a folder with Enter: the list moves into it and MusicDir follows.
    auto* list = child<FolderListView>("folderList");
    // The list hands out its model by the general type; rows() belongs to FolderListModel, hence
    // the cast, which holds only while the list uses that model.
    const auto* model = static_cast<const FolderListModel*>(list->model());
    dialog_->findChild<MusicPage*>()->openFolder(music.path());
    // The iterators taken below refer to this variable, so they and the row number must be used
    // before the list moves on.
    const auto rows = model->rows();
    const auto songs =
        std::find_if(rows.begin(), rows.end(), [](const FolderRow& r) { return !r.open; });
    // Must stop the test here: the next line dereferences the iterator, which is not allowed at
    // the end.
    ASSERT_NE(songs, rows.end());
    EXPECT_EQ(songs->name, QStringLiteral("Songs of mine"));
    // The distance from the first row is the row number the model expects.
    list->setCurrentIndex(model->index(int(songs - rows.begin())));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(settings_.MusicDir, music.path() + QStringLiteral("/Songs of mine"));
    // In a dialog an Enter that the focused widget does not consume presses the default button, so
    // the list has to keep the key for itself.
    EXPECT_TRUE(dialog_->isVisible()) << "Enter in the folder list pressed OK";
    // Another place opens at its start; back at the first place, the list returns to the
    // folder the user left there.
    auto* places = child<QComboBox>("placeBox");
    // The indexes 0 and 1 are used for the rest of the test, so it stops if the places are not
    // where it expects them.
    ASSERT_EQ(places->itemText(0), QStringLiteral("/"));
    ASSERT_EQ(places->itemText(1), QDir::homePath());
    // Setting the index from code does not emit activated, which Qt keeps for a user's choice; the
    // test therefore emits it itself.
    places->setCurrentIndex(1);
    places->activated(1);
    EXPECT_EQ(settings_.MusicDir, QDir::homePath());
    EXPECT_EQ(places->currentIndex(), 1);
    places->setCurrentIndex(0);
    places->activated(0);
    EXPECT_EQ(settings_.MusicDir, music.path() + QStringLiteral("/Songs of mine"));
}

TEST_F(SetupDialogTest, EveryControlWritesItsFieldAndOkStoresAll)
{
    writeSettings(kFullPicked);
    open();
    const SaverSettings before = settings_;
    // A click on a box's caption toggles the box.
    auto* stretch = child<QCheckBox>("stretchBox");
    auto* stretchCaption = dialog_->findChild<QLabel*>();
    // The captions are labels apart from their boxes, so the one to click is found by its text.
    for (QLabel* label : dialog_->findChildren<QLabel*>())
        if (label->text() == u"Scale the images so they fill the screen")
            stretchCaption = label;
    dialog_->findChild<QTabWidget*>()->setCurrentIndex(0);
    QTest::mouseClick(stretchCaption, Qt::LeftButton);
    EXPECT_FALSE(stretch->isChecked());
    EXPECT_FALSE(settings_.StretchImagesToFit);
    // The order of clicks matters: the random box is disabled while stretching is on, so it can be
    // clicked only after stretch has been switched off.
    EXPECT_TRUE(child<QCheckBox>("randomPositionBox")->isEnabled());
    click("randomPositionBox");
    EXPECT_TRUE(settings_.RandomImagePosition);
    EXPECT_FALSE(stretch->isEnabled());
    click("flagBox");
    EXPECT_EQ(settings_.ShowFlag, !before.ShowFlag);
    click("playMusicBox");
    EXPECT_EQ(settings_.PlayMusic, !before.PlayMusic);
    child<QSpinBox>("waitSpin")->stepBy(3);
    EXPECT_EQ(settings_.WaitBetweenFrames, before.WaitBetweenFrames + 3);
    // The settings text holds no effect string, and the check after OK shows that all 30 start out
    // as ones; clearing item 4 puts the only zero at index 4.
    child<QListWidget>("effectList")->item(4)->setCheckState(Qt::Unchecked);
    click("leftPictureBox");
    // One character per picture, 20 in all. The left box on the first pair is Picture 1, hence the
    // zero at the front.
    EXPECT_EQ(settings_.ShowPictures, QStringLiteral("0") + QString(19, u'1'));

    // Taken before OK so that the store is compared with what the user had chosen, not with
    // anything closing might do to the settings.
    const SaverSettings edited = settings_;
    click("okButton");
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    SaverSettings stored = storedSettings();
    EXPECT_EQ(stored.StretchImagesToFit, false);
    EXPECT_EQ(stored.RandomImagePosition, true);
    EXPECT_EQ(stored.ShowFlag, edited.ShowFlag);
    EXPECT_EQ(stored.PlayMusic, edited.PlayMusic);
    EXPECT_EQ(stored.WaitBetweenFrames, edited.WaitBetweenFrames);
    EXPECT_EQ(stored.TransEffects, QStringLiteral("1111011111") + QString(20, u'1'));
    EXPECT_EQ(stored.ShowPictures, edited.ShowPictures);
    for (const char* name : kBitmaps)
        EXPECT_FALSE(bitmapExists(name)) << name;
}

TEST_F(SetupDialogTest, CancelAndEscapeLeaveTheFileByteForByte)
{
    writeSettings(kRandomPicked + QStringLiteral("\n\"ShowFlag\"=dword:00000007"));
    QByteArray before;
    for (const bool escape : {false, true}) {
        open();
        // Taken in the first round only. The second round is held to the same bytes, so neither
        // the first cancel nor opening the dialog again may change the file.
        if (before.isEmpty())
            before = storeBytes(); // as loading left it (it writes back missing values)
        click("flagBox");
        click("randomPositionBox");
        child<QSpinBox>("waitSpin")->stepBy(9);
        click("rightPictureBox");
        if (escape)
            QTest::keyClick(dialog_.get(), Qt::Key_Escape);
        else
            click("cancelButton");
        EXPECT_FALSE(dialog_->isVisible());
        EXPECT_EQ(dialog_->result(), QDialog::Rejected);
        EXPECT_EQ(storeBytes(), before);
        for (const char* name : kBitmaps)
            EXPECT_FALSE(bitmapExists(name)) << name;
    }
}

TEST_F(SetupDialogTest, EnterPressesOk)
{
    // The stored 1 is below the minimum, so finding 2 at the end means that the corrected value
    // was written.
    writeSettings(QStringLiteral("\"WaitBetweenFrames\"=dword:00000001"));
    open();
    // To whatever has the focus as the dialog opens: that is no button but OK.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    QTest::keyClick(dialog_->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(storedSettings().WaitBetweenFrames, 2);
}

namespace {
// Saved and Cancelled both close the dialog and differ in its result and in whether the changed
// flag is stored; StaysOpen leaves dialog and file as they were.
enum class Outcome { Saved, Cancelled, StaysOpen };

// One key press on a focused control. The expected caption tells whether the press also turned the
// picture pairs, which the outcome alone would not show.
struct EnterCase {
    const char* name;
    const char* focusedFirst; // had the focus before (nullptr: nothing did)
    const char* focused;      // has the focus when the key is pressed
    Qt::Key key;
    Outcome outcome;
    const char* leftPicture; // the Pictures page's left caption afterwards
};

class EnterOnAControl : public SetupDialogTest, public ::testing::WithParamInterface<EnterCase> {};
} // namespace

TEST_P(EnterOnAControl, PressesTheFocusedButtonElseOk)
{
    const EnterCase& c = GetParam();
    // The flag starts at 0, so the click below makes it 1 and a save can be told from a cancel by
    // the stored flag.
    writeSettings(kFullPicked + QStringLiteral("\n\"ShowFlag\"=dword:00000000"));
    open();
    // Read after opening, because loading may already write missing values back.
    const QByteArray before = storeBytes();
    click("flagBox");
    // Moves from Pictures 1 and 2 to 3 and 4. From there both arrows have somewhere to go and give
    // different captions: Picture 5 forward, Picture 1 back.
    click("nextPair");
    if (c.focusedFirst)
        focus(c.focusedFirst);
    pressOn(c.focused, c.key);
    // The fixture still holds the dialog after it has closed, so its controls can be read for
    // every outcome.
    EXPECT_EQ(child<QCheckBox>("leftPictureBox")->text(), QLatin1String(c.leftPicture));
    switch (c.outcome) {
    case Outcome::Saved:
        EXPECT_FALSE(dialog_->isVisible());
        EXPECT_EQ(dialog_->result(), QDialog::Accepted);
        EXPECT_TRUE(storedSettings().ShowFlag);
        break;
    case Outcome::Cancelled:
        EXPECT_FALSE(dialog_->isVisible());
        EXPECT_EQ(dialog_->result(), QDialog::Rejected);
        EXPECT_EQ(storeBytes(), before);
        break;
    case Outcome::StaysOpen:
        EXPECT_TRUE(dialog_->isVisible());
        EXPECT_EQ(storeBytes(), before);
        break;
    }
}

// Key_Return is the main Enter key, Key_Enter the one on the keypad; both have to act alike. In
// the last two cases a button has the focus first without being pressed, so the caption stays at
// Picture 3 and the key must go to OK, not to the button left behind.
INSTANTIATE_TEST_SUITE_P(
    SetupDialog, EnterOnAControl,
    ::testing::Values(EnterCase{"cancel", nullptr, "cancelButton", Qt::Key_Return,
                                Outcome::Cancelled, "Picture 3"},
                      EnterCase{"cancel_keypad", nullptr, "cancelButton", Qt::Key_Enter,
                                Outcome::Cancelled, "Picture 3"},
                      EnterCase{"next_arrow", nullptr, "nextPair", Qt::Key_Return,
                                Outcome::StaysOpen, "Picture 5"},
                      EnterCase{"previous_arrow", nullptr, "previousPair", Qt::Key_Enter,
                                Outcome::StaysOpen, "Picture 1"},
                      EnterCase{"ok", nullptr, "okButton", Qt::Key_Return, Outcome::Saved,
                                "Picture 3"},
                      EnterCase{"picture_box", nullptr, "leftPictureBox", Qt::Key_Return,
                                Outcome::Saved, "Picture 3"},
                      // The focus left Cancel: Enter is OK's again.
                      EnterCase{"picture_box_after_cancel", "cancelButton", "rightPictureBox",
                                Qt::Key_Return, Outcome::Saved, "Picture 3"},
                      EnterCase{"tabs_after_arrow", "nextPair", "pages", Qt::Key_Enter,
                                Outcome::Saved, "Picture 3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupDialogTest, AFailedSaveSaysWhyAndKeepsTheDialogOpen)
{
    writeSettings(kFullPicked);
    open();
    click("flagBox");
    child<QSpinBox>("waitSpin")->stepBy(1);
    // The first hook is given the name of each value and lets all but ShowFlag pass, so the save
    // breaks off partway, as on a full disk. The second hook stays empty.
    store_->SetHooks({[](const QString&, const QString& name) {
                          if (name == u"ShowFlag")
                              throw StoreError("No space left on device.");
                      },
                      {}});
    click("okButton");
    // The click has already returned while the message is still showing, so the box does not block
    // its caller and can be looked up as a child of the dialog.
    auto* box = dialog_->findChild<QMessageBox*>(QStringLiteral("saveFailedBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), QStringLiteral("The settings could not be saved."));
    EXPECT_EQ(box->informativeText(), QStringLiteral("No space left on device."));
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_TRUE(bitmapExists("jj11.bmp"));
    // What was written before the failing value is kept, nothing else is lost.
    const SaverSettings stored = storedSettings();
    EXPECT_EQ(stored.WaitBetweenFrames, settings_.WaitBetweenFrames);
    // The flag still has its old value in the store, although the user's change is kept in the
    // dialog for the next attempt.
    EXPECT_EQ(stored.ShowFlag, false);
    box->close();
    // With the hooks removed, the second OK needs no new input: it saves the choice that failed
    // before.
    store_->SetHooks({});
    click("okButton");
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(storedSettings().ShowFlag, true);
}

TEST_F(SetupDialogTest, BitmapsLiveWhileTheDialogIsOpen)
{
    open();
    for (const char* name : kBitmaps)
        EXPECT_TRUE(bitmapExists(name)) << name;
    // The window manager's close request counts as Cancel.
    dialog_->close();
    EXPECT_EQ(dialog_->result(), QDialog::Rejected);
    for (const char* name : kBitmaps)
        EXPECT_FALSE(bitmapExists(name)) << name;
    // Closing the dialog is an ordinary end and must not take the path used when the bitmaps
    // cannot be unpacked.
    EXPECT_FALSE(programEnded_);
}

TEST_F(SetupDialogTest, BitmapsThatCannotBeUnpackedEndTheProgram)
{
    // A folder that is not empty where the file goes.
    QDir().mkpath(tempDir() + QStringLiteral("jj12.bmp/inside"));
    QFile::setPermissions(tempDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    open();
    // Runs the event loop for a moment, so that an end requested while the dialog was opening can
    // take effect.
    QTest::qWait(50);
    EXPECT_TRUE(programEnded_);
    EXPECT_FALSE(dialog_->isVisible());
    // The failure is at jj12.bmp, and no other bitmap may be left behind because of it; jj11.bmp
    // stands for them here.
    EXPECT_FALSE(bitmapExists("jj11.bmp"));
}

TEST_F(SetupDialogTest, FrameAndPagesInOrder)
{
    open();
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("Halverin Setup"));
    EXPECT_EQ(dialog_->size(), QSize(434, 366));
    EXPECT_FALSE(dialog_->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dialog_->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(dialog_->font().family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(dialog_->font().pixelSize(), 12);
    auto* pages = dialog_->findChild<QTabWidget*>();
    QStringList captions;
    for (int i = 0; i < pages->count(); ++i)
        captions << pages->tabText(i);
    EXPECT_EQ(captions, QStringList({"Screen", "Transitions", "Music", "About", "Services",
                                     "Pictures", "Photos"}));
    // Pages count from 0, so the dialog opens on the sixth, Pictures.
    EXPECT_EQ(pages->currentIndex(), 5);
    // The pages are 441 wide in a dialog of 434, so their right edge lies 7 pixels outside the
    // window.
    EXPECT_EQ(pages->geometry(), QRect(0, 0, 441, 321));
    for (const auto& [name, text, rect] : {std::tuple{"okButton", "&Ok", QRect(24, 328, 75, 33)},
                                           {"cancelButton", "&Cancel", QRect(185, 328, 75, 33)},
                                           {"testButton", "&Test", QRect(346, 328, 75, 33)}}) {
        auto* button = child<QPushButton>(name);
        EXPECT_EQ(button->text(), QLatin1String(text));
        EXPECT_EQ(button->geometry(), rect);
    }
    EXPECT_TRUE(child<QPushButton>("okButton")->isDefault());
    // Geometry is relative to each widget's parent, so these positions cannot be compared directly
    // with those of the buttons above.
    EXPECT_EQ(child<QWidget>("monitor")->geometry(), QRect(1, 1, 105, 105));
    EXPECT_EQ(child<QWidget>("effectList")->geometry(), QRect(8, 40, 409, 201));
    EXPECT_EQ(child<QWidget>("folderList")->geometry(), QRect(32, 136, 385, 145));
}

TEST_F(SetupDialogTest, TestShowRunsFromTheUnsavedChoicesAndReactivates)
{
    // Music is off and the wait is the shortest allowed, 2.
    writeSettings(QStringLiteral("\"PlayMusic\"=dword:0\n\"WaitBetweenFrames\"=dword:2"));
    open();
    const QByteArray before = storeBytes();
    click("flagBox");
    const SaverSettings edited = settings_;
    // By a click, and by Enter on the focused button.
    for (const bool enter : {false, true}) {
        SCOPED_TRACE(enter ? "Enter" : "click");
        // Leaves the first pair on purpose: only then does Picture 1 after the show reveal that
        // the dialog was activated again.
        click("nextPair");
        ASSERT_EQ(child<QCheckBox>("leftPictureBox")->text(), QStringLiteral("Picture 3"));
        // Created anew in each round, before the button is pressed, so showSeen starts out false
        // for the click and for Enter alike.
        TestShowEnder ender;
        if (enter)
            pressOn("testButton", Qt::Key_Return); // returns when the show has ended
        else
            click("testButton");
        EXPECT_TRUE(ender.showSeen);
        EXPECT_TRUE(dialog_->isVisible());
        EXPECT_EQ(child<QCheckBox>("leftPictureBox")->text(), QStringLiteral("Picture 1"));
        EXPECT_FALSE(child<QPushButton>("previousPair")->isEnabled());
        // Activating again must not reload the stored settings, which would drop the unsaved flag;
        // the store in turn must not have received it.
        EXPECT_EQ(settings_, edited);
        EXPECT_EQ(storeBytes(), before);
        for (const char* name : kBitmaps)
            EXPECT_TRUE(bitmapExists(name)) << name;
    }
}

TEST_F(SetupDialogTest, ClosingTheDialogDuringATestShowEndsBoth)
{
    writeSettings(QStringLiteral("\"PlayMusic\"=dword:0"));
    open();
    // Rejects the dialog from the event loop while the show is running, since the click on Test
    // does not return before the show has ended. It repeats every 100 ms for as long as a show is
    // visible.
    QTimer closer;
    closer.setInterval(100);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("ShowWindow") && w->isVisible() && w->width() > 1)
                dialog_->reject(); // as the termination signal does
    });
    closer.start();
    QTimer guard; // scoped to this test, so that it never fires into another one
    guard.setSingleShot(true);
    guard.start(15000);
    QObject::connect(&guard, &QTimer::timeout, [] {
        ADD_FAILURE() << "the test show did not end with the dialog";
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("ShowWindow"))
                w->close();
    });
    click("testButton"); // returns when the show has ended
    closer.stop();
    EXPECT_EQ(dialog_->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog_->isVisible());
    // The show has to be gone altogether: a merely hidden window would still be among the
    // top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->inherits("ShowWindow")) << "the show outlived the dialog";
    // After a normal show the dialog is activated again with its bitmaps in place; once it has
    // been closed that step must not bring them back.
    for (const char* name : kBitmaps)
        EXPECT_FALSE(bitmapExists(name)) << name << " unpacked again after the close";
}
