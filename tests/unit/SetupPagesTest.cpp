// The Pictures page, the links of the About and Services pages and the theme colour.
#include "saver/setup/ChoiceStrings.h"
#include "saver/setup/ThemeColour.h"
#include "tests/unit/SetupTestSupport.h"
#include "tests/unit/UrlCatcher.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>

namespace {

// The accessors look their widget up anew on each call, so they work only after open() has made
// the dialog.
class SetupPicturesPage : public SetupDialogFixture {
protected:
    QCheckBox* left() const { return child<QCheckBox>("leftPictureBox"); }
    QCheckBox* right() const { return child<QCheckBox>("rightPictureBox"); }
    QPushButton* previous() const { return child<QPushButton>("previousPair"); }
    QPushButton* next() const { return child<QPushButton>("nextPair"); }
    QImage thumbnail(const char* name) const { return child<QLabel>(name)->pixmap().toImage(); }
};

class SetupLinks : public SetupDialogFixture {
protected:
    // As a member it is in place before the test body opens the dialog, and it collects the opened
    // addresses in order for the whole test.
    UrlCatcher catcher_{QStringList{QStringLiteral("https"), QStringLiteral("http")}};
};

} // namespace

TEST_F(SetupPicturesPage, FirstPairThenPagingToTheLast)
{
    open();
    EXPECT_EQ(child<QLabel>("pictureCount")->text(),
              QStringLiteral("This screensaver contains 20 pictures."));
    EXPECT_EQ(left()->text(), QStringLiteral("Picture 1"));
    EXPECT_EQ(right()->text(), QStringLiteral("Picture 2"));
    // The first pair has nothing before it and the last pair nothing after it, so one of the two
    // buttons is disabled at each end.
    EXPECT_FALSE(previous()->isEnabled());
    EXPECT_TRUE(next()->isEnabled());
    EXPECT_TRUE(left()->isChecked());
    EXPECT_TRUE(right()->isChecked());
    // Images of different pixel formats do not compare equal, and a pixmap may hold another format
    // than the resource, so the resource is converted to the thumbnail's format first.
    EXPECT_EQ(
        thumbnail("leftThumbnail"),
        QImage(QStringLiteral(":/BMP/MINI1")).convertToFormat(thumbnail("leftThumbnail").format()));
    // Each click moves on by two pictures: 1 + 9 * 2 = 19, the left one of the tenth and last
    // pair.
    for (int i = 0; i < 9; ++i)
        next()->click();
    EXPECT_EQ(left()->text(), QStringLiteral("Picture 19"));
    EXPECT_EQ(right()->text(), QStringLiteral("Picture 20"));
    EXPECT_FALSE(next()->isEnabled());
    EXPECT_TRUE(previous()->isEnabled());
    const QImage shown = thumbnail("rightThumbnail");
    EXPECT_EQ(shown, QImage(QStringLiteral(":/BMP/MINI20")).convertToFormat(shown.format()));
    EXPECT_TRUE(QFile::exists(tempDir() + QStringLiteral("znvfq2.bmp")));
    previous()->click();
    EXPECT_EQ(left()->text(), QStringLiteral("Picture 17"));
    // Switching to another program and back is no activation: the page stays where it is.
    QEvent deactivate(QEvent::WindowDeactivate), activate(QEvent::WindowActivate);
    // sendEvent delivers at once and does not take ownership, so the events may live on the stack.
    QApplication::sendEvent(dialog_.get(), &deactivate);
    QApplication::sendEvent(dialog_.get(), &activate);
    EXPECT_EQ(left()->text(), QStringLiteral("Picture 17"));
}

TEST_F(SetupPicturesPage, ChoicesWriteOneCharacterAndSurvivePaging)
{
    open();
    // Three pairs on from the first: 1 + 3 * 2 = 7.
    for (int i = 0; i < 3; ++i)
        next()->click();
    ASSERT_EQ(left()->text(), QStringLiteral("Picture 7"));
    left()->click();
    // Picture 7 is the seventh character: six "1", the "0", then thirteen "1" make the twenty.
    EXPECT_EQ(settings_.ShowPictures, QString(6, u'1') + u'0' + QString(13, u'1'));
    // Paging away and back makes the page fill the boxes again from the string, so this shows that
    // the choice is kept there and not only in the box.
    next()->click();
    previous()->click();
    EXPECT_FALSE(left()->isChecked());
    EXPECT_TRUE(right()->isChecked());
    left()->click();
    EXPECT_EQ(settings_.ShowPictures, QString(20, u'1'));
    // A right click toggles nothing and writes nothing.
    QTest::mouseClick(right(), Qt::RightButton, {}, QPoint(8, 8));
    EXPECT_TRUE(right()->isChecked());
    EXPECT_EQ(settings_.ShowPictures, QString(20, u'1'));
    // Every picture unchecked: twenty "0", and OK stores them.
    while (previous()->isEnabled())
        previous()->click();
    // All pictures are chosen at this point, so one click on each box unchecks it. Next is
    // disabled on the tenth pair, hence the test before clicking it.
    for (int pair = 0; pair < 10; ++pair) {
        left()->click();
        right()->click();
        if (next()->isEnabled())
            next()->click();
    }
    EXPECT_EQ(settings_.ShowPictures, QString(20, u'0'));
    click("okButton");
    // settings_ holds the dialog's choices as they change, while storedSettings() shows what OK
    // wrote.
    EXPECT_EQ(storedSettings().ShowPictures, QString(20, u'0'));
}

TEST_F(SetupPicturesPage, AShortStringShowsUncheckedAndIsFilledUpToTheChangedPicture)
{
    // Three characters for twenty pictures: the string ends before pictures 5 and 6, and positions
    // past its end count as not chosen.
    writeSettings(QStringLiteral("\"ShowPictures\"=\"110\""));
    open();
    next()->click();
    next()->click();
    ASSERT_EQ(right()->text(), QStringLiteral("Picture 6"));
    EXPECT_FALSE(left()->isChecked());
    EXPECT_FALSE(right()->isChecked());
    right()->click();
    // Checking picture 6 fills positions 4 and 5 with "0" and sets the sixth: "110" + "00" + "1".
    // Nothing is added after the changed picture.
    EXPECT_EQ(settings_.ShowPictures, QStringLiteral("110001"));
}

TEST(SetupChoiceStrings, ReadAndWriteOnePosition)
{
    // Positions count from 1, as the pictures do, so position 2 is the second character.
    EXPECT_TRUE(IsChosen(QStringLiteral("0110"), 2));
    EXPECT_FALSE(IsChosen(QStringLiteral("0110"), 1));
    EXPECT_FALSE(IsChosen(QStringLiteral("0112"), 4)); // anything but "1" is not chosen
    // A position past the end and position 0 are both simply not chosen.
    EXPECT_FALSE(IsChosen(QStringLiteral("0110"), 5));
    EXPECT_FALSE(IsChosen(QStringLiteral("0110"), 0));
    EXPECT_EQ(WithChoice(QStringLiteral("1111"), 2, false), QStringLiteral("1011"));
    // Only the given position changes; the odd "x" is kept as it was.
    EXPECT_EQ(WithChoice(QStringLiteral("1x11"), 4, false), QStringLiteral("1x10"));
    EXPECT_EQ(WithChoice(QStringLiteral("11"), 5, true), QStringLiteral("11001"));
    // Unchecking in an empty string still writes the "0" for that position.
    EXPECT_EQ(WithChoice(QString(), 1, false), QStringLiteral("0"));
}

TEST_F(SetupLinks, ClickEnterAndSpaceOpenTheExactAddresses)
{
    open();
    // The host macros are string literals, which the compiler joins with the text on either side.
    // The order of the addresses matches the link names below.
    const QList<QUrl> expected = {
        QUrl(QStringLiteral("https://" HALVERIN_SAVER_HOST "/screensavers/hlvrin/?hlvrin_abs")),
        QUrl(QStringLiteral("https://" HALVERIN_PHOTO_HOST "/stock_photos/?hlvrin_abs")),
        QUrl(QStringLiteral("https://" HALVERIN_PHOTO_HOST "/photography/?hlvrin_abs")),
    };
    auto* pages = dialog_->findChild<QTabWidget*>();
    const char* names[] = {"screenSaverLink", "stockPhotoLink", "photographyLink"};
    for (int i = 0; i < 3; ++i) {
        auto* link = child<QLabel>(names[i]);
        // A widget on a hidden page cannot take the focus, so the tab that holds the link is shown
        // first. This relies on the link's direct parent being the page.
        pages->setCurrentWidget(link->parentWidget());
        QTest::mouseClick(link, Qt::LeftButton);
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_TRUE(link->font().underline());
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
        // The two key presses go to the focused link. Return must be used up there, since in a
        // dialog it could otherwise press the default button.
        link->setFocus();
        QTest::keyClick(link, Qt::Key_Return);
        QTest::keyClick(link, Qt::Key_Space);
        EXPECT_TRUE(dialog_->isVisible()) << "Enter on a link pressed OK";
    }
    std::vector<QUrl> opened;
    // Each link is opened three times, by click, Return and Space, so nine addresses are expected,
    // grouped by link. Comparing the whole list also catches an address opened twice.
    for (const QUrl& url : expected)
        opened.insert(opened.end(), 3, url);
    EXPECT_EQ(catcher_.urls, opened);
    EXPECT_EQ(child<QLabel>("screenSaverLink")->text(),
              QStringLiteral("Click here for the screensaver's webpage (Requires Net Connection)"));
    // Tab reaches the links.
    EXPECT_EQ(child<QLabel>("stockPhotoLink")->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
}

namespace {
struct ThemeCase {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores and
    // must be unique among the cases.
    const char* name;
    QString themeLines;         // values of the theme manager's key; empty: no key
    QString compatibilityLines; // values of the compatibility key; empty: no key
    bool light;
};

// SetupDialogFixture is already a googletest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SetupTheme : public SetupDialogFixture, public ::testing::WithParamInterface<ThemeCase> {};

// Backslashes are escaped twice, for C++ and for the settings file: four here are two in the file
// and one in the value.
const QString kLunaOn =
    QStringLiteral("\"ThemeActive\"=\"1\"\n\"DllName\"=\"C:"
                   "\\\\WINDOWS\\\\resources\\\\Themes\\\\Luna\\\\LUNA.msstyles\"");
} // namespace

TEST_P(SetupTheme, ColourFollowsThemeAndCompatibilityKeys)
{
    const ThemeCase& c = GetParam();
    const QString program = ProgramPath();
    QString file =
        QStringLiteral("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quorvane\\Halverin - QV]\n");
    // An empty string leaves out the whole key, which is a different case from a key without
    // values.
    if (!c.themeLines.isEmpty())
        file += QStringLiteral("\n[HKEY_CURRENT_USER") + kThemeManagerKey + QStringLiteral("]\n") +
                c.themeLines + u'\n';
    // The entry is named after the running program's path, known only at run time, so PROGRAM is
    // replaced here, in a copy because the parameter is const.
    if (!c.compatibilityLines.isEmpty())
        file += QStringLiteral("\n[HKEY_CURRENT_USER") + kCompatibilityKey + QStringLiteral("]\n") +
                QString(c.compatibilityLines).replace(QStringLiteral("PROGRAM"), program) + u'\n';
    // Opening a file for writing does not create its folder.
    QDir().mkpath(storeDir_.path() + QStringLiteral("/halverin"));
    QFile out(storePath());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file.toUtf8());
    // Closing flushes the text to disk before open() makes the dialog that reads it.
    out.close();
    // The compatibility entry takes effect only if its name is the real path of this test program,
    // so that is made sure of before the result is judged.
    ASSERT_EQ(program, QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    open();
    const QColor buttonFace = dialog_->style()->standardPalette().color(QPalette::Button);
    // If the style's own button colour were the light one, the light and the plain outcome could
    // not be told apart.
    ASSERT_NE(buttonFace, QColor(252, 252, 252));
    EXPECT_EQ(dialog_->palette().color(QPalette::Window),
              c.light ? QColor(252, 252, 252) : buttonFace);
}

// The light colour needs ThemeActive as the string "1" and a DllName naming luna.msstyles, in any
// case and after either kind of slash. A DISABLETHEMES word in this program's own entry turns it
// off, also between other words, but not in lower case. Values stored as numbers do not count:
// they neither switch the theme on nor disable it.
INSTANTIATE_TEST_SUITE_P(
    SetupDialog, SetupTheme,
    ::testing::Values(
        ThemeCase{"luna_any_case", kLunaOn, {}, true},
        ThemeCase{"luna_slash_path",
                  QStringLiteral(
                      "\"ThemeActive\"=\"1\"\n\"DllName\"=\"/usr/share/themes/luna.msstyles\""),
                  {},
                  true},
        ThemeCase{"themes_disabled_for_program", kLunaOn,
                  QStringLiteral("\"PROGRAM\"=\"~ DISABLETHEMES HIGHDPIAWARE\""), false},
        ThemeCase{"lower_case_word_does_not_count", kLunaOn,
                  QStringLiteral("\"PROGRAM\"=\"disablethemes\""), true},
        ThemeCase{"entry_of_another_program", kLunaOn,
                  QStringLiteral("\"/usr/bin/other\"=\"DISABLETHEMES\""), true},
        ThemeCase{"theme_not_active",
                  QStringLiteral("\"ThemeActive\"=\"0\"\n\"DllName\"=\"luna.msstyles\""),
                  {},
                  false},
        ThemeCase{"other_style",
                  QStringLiteral(
                      "\"ThemeActive\"=\"1\"\n\"DllName\"=\"C:\\\\Themes\\\\Royale.msstyles\""),
                  {},
                  false},
        ThemeCase{"no_theme_key", {}, {}, false},
        ThemeCase{"theme_active_stored_as_number",
                  QStringLiteral("\"ThemeActive\"=dword:00000001\n\"DllName\"=\"luna.msstyles\""),
                  {},
                  false},
        ThemeCase{"style_stored_as_number",
                  QStringLiteral("\"ThemeActive\"=\"1\"\n\"DllName\"=dword:00000001"),
                  {},
                  false},
        ThemeCase{"compatibility_stored_as_number", kLunaOn,
                  QStringLiteral("\"PROGRAM\"=dword:00000001"), true}),
    [](const auto& info) { return std::string(info.param.name); });
