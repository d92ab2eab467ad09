/*
 * Drives a real SubscribeWindow with clicks, keys and closes, and checks what comes out: boxes,
 * beeps, end codes, pictures on disk and the address handed to the browser. A box is modal, so the
 * call that opens it returns only after it has closed; each test queues the answer in a BoxDriver
 * first and reads the recorded box afterwards. Beeps and end codes add up over a whole test, so
 * later expectations include earlier steps. A UrlCatcher must exist before an accepted address is
 * submitted, because the browser is opened within that call. The address rules are tested last,
 * without a window.
 */
#include "subscribe/EmailField.h"
#include "subscribe/SignUp.h"
#include "subscribe/SubscribeTexts.h"
#include "tests/unit/FileHelpers.h"
#include "tests/unit/SubscribeTestSupport.h"
#include "tests/unit/UrlCatcher.h"

#include <QLabel>
#include <QUrlQuery>

namespace {

// Both the field's first text and a marker: the window compares the whole text with it, so one
// changed letter makes it an ordinary, failing address with the other warning.
const QString kHint = QStringLiteral("Enter Your full Internet E-Mail Address Here!");
const QString kHintWarning = QStringLiteral(
    "Please enter in your FULL Internet e-mail address, then press the \"Subscribe\" button.");
const QString kAddressWarning =
    QStringLiteral("I'm sorry, but you need to enter your FULL Internet e-mail address.");

using SubscribeWindowTest = SubscribeWindowFixture;

// What a server that decodes an HTML form query makes of one value.
QString ServerDecoded(QByteArray value)
{
    // Plus signs go first. "a%2Bb" passes this line unchanged and then decodes to "a+b"; in the
    // other order the decoded plus would become a blank.
    value.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
}

} // namespace

TEST_F(SubscribeWindowTest, WindowControlsAndTexts)
{
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Want to Know When More Screensavers are Available? Then..."));
    // Equal minimum and maximum sizes keep the user from resizing the window, which the fixed
    // label places below rely on.
    EXPECT_EQ(window->minimumSize(), QSize(493, 356));
    EXPECT_EQ(window->maximumSize(), QSize(493, 356));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);

    // Keyed by text, so two labels with the same text would collapse into one entry. The size
    // check of 3 therefore demands three different texts, and finds any additional label with a
    // text of its own.
    std::map<QString, QLabel*> labels;
    for (QLabel* label : window->findChildren<QLabel*>())
        labels[label->text()] = label;
    const QString headline = QStringLiteral(
        "Sign onto the TELVOR e-mail list for free announcements of new screensavers!");
    const QString invitation =
        QStringLiteral(
            "Got an e-mail address? Sign onto the TELVOR e-mail list for FREE announcements on "
            "when new "
            "screensavers are released on %1! Just enter your e-mail address below and press the "
            "\"Subscribe\" button.")
            .arg(QStringLiteral(HALVERIN_SITE_NAME));
    const QString note = QStringLiteral("You should sign onto your Internet provider before "
                                        "continuing, as pressing SUBSCRIBE opens a new browser "
                                        "window and lets you know if the sign-on succeeded. Also, "
                                        "for your safety, you'll need to confirm your "
                                        "subscription.");
    ASSERT_EQ(labels.size(), 3u);
    // The first entry spells out std::pair to give the list its element type; the other two are
    // converted to it.
    for (const auto& [text, place] : {std::pair{headline, QRect(16, 16, 305, 81)},
                                      {invitation, QRect(16, 104, 305, 57)},
                                      {note, QRect(16, 168, 305, 105)}}) {
        ASSERT_TRUE(labels.count(text)) << text.toStdString();
        QLabel* label = labels[text];
        EXPECT_EQ(label->geometry(), place);
        EXPECT_TRUE(label->wordWrap());
        EXPECT_EQ(label->font().family(), QStringLiteral("Liberation Sans"));
        // The headline alone is 16 pixels and bold; the other two labels are 11 pixels and plain.
        EXPECT_EQ(label->font().pixelSize(), text == headline ? 16 : 11);
        EXPECT_EQ(label->font().bold(), text == headline);
        // The fixed layout only works when the text fits its label.
        EXPECT_LE(label->heightForWidth(place.width()), place.height()) << text.toStdString();
    }

    EmailField* field = window->emailField();
    EXPECT_EQ(field->text(), kHint);
    EXPECT_EQ(field->maxLength(), 60);
    EXPECT_EQ(field->geometry(), QRect(16, 280, 305, 21));
    // A widget's geometry is relative to its parent, so the field's x of 16 counts from the left
    // edge of this panel, not of the window.
    EXPECT_EQ(field->parentWidget()->geometry(), QRect(160, 0, 337, 313));
    EXPECT_EQ(window->subscribeButton()->text(), QStringLiteral("&Subscribe!"));
    EXPECT_EQ(window->subscribeButton()->geometry(), QRect(320, 320, 75, 25));
    EXPECT_EQ(window->noThanksButton()->text(), QStringLiteral("&No Thanks"));
    EXPECT_EQ(window->noThanksButton()->geometry(), QRect(408, 320, 75, 25));

    // Activation puts the focus into the field; the tab order is Subscribe, No Thanks, field.
    EXPECT_EQ(window->focusWidget(), field);
    // The focus chain also holds widgets that take no focus, such as labels. These two buttons
    // must be direct neighbours in it, while the step from No Thanks to the field may pass over
    // such widgets. The chain is a ring, so the walk comes round to the field even from its end.
    EXPECT_EQ(window->subscribeButton()->nextInFocusChain(), window->noThanksButton());
    QWidget* afterNoThanks = window->noThanksButton()->nextInFocusChain();
    while (afterNoThanks->focusPolicy() == Qt::NoFocus)
        afterNoThanks = afterNoThanks->nextInFocusChain();
    EXPECT_EQ(afterNoThanks, field);
}

TEST_F(SubscribeWindowTest, SubscribePathsAndTheirBoxes)
{
    // The driver's timer also fires inside the event loop of an open box, which is how an answer
    // gets in while the test itself is blocked in the call below.
    BoxDriver boxes(beeps);
    EmailField* field = window->emailField();

    // The hint untouched: a beep, the first warning, an empty field with the focus.
    boxes.then(BoxDriver::Press(Qt::Key_Return));
    // Returns once the queued Return key has closed the box, so the checks after it see the state
    // the user is left with.
    window->subscribeClicked();
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(window->focusWidget(), field);

    // An empty field, the hint with one letter changed and a failing address: the second
    // warning; the text stays.
    for (const QString& text :
         {QString(), QStringLiteral("Enter Your full Internet E-Mail Address Here?"),
          QStringLiteral("x.y@b.c")}) {
        field->setText(text);
        boxes.then(BoxDriver::Click(QStringLiteral("OK")));
        window->subscribeClicked();
        EXPECT_EQ(field->text(), text);
        EXPECT_EQ(window->focusWidget(), field);
    }

    ASSERT_EQ(boxes.seen().size(), 4u);
    // Box 0 belongs to the hint and boxes 1 to 3 to the loop above. One beep comes before each, so
    // box i must have recorded i + 1 beeps, for example 4 for the last.
    for (size_t i = 0; i < boxes.seen().size(); ++i) {
        const SeenBox& box = boxes.seen()[i];
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.title, QStringLiteral("Warning"));
        EXPECT_EQ(box.text, i == 0 ? kHintWarning : kAddressWarning);
        EXPECT_EQ(box.buttons, QStringList{QStringLiteral("OK")});
        EXPECT_EQ(box.beepsBefore, int(i) + 1) << "each warning comes after a beep";
    }
    // Refusals must leave the window running: no end reported and the ten pictures still in their
    // folder.
    EXPECT_TRUE(endCodes.empty());
    EXPECT_EQ(PicturesOnDisk().size(), 10);

    // A plausible address: the information box without a beep, then the browser, then the end
    // with the pictures deleted.
    UrlCatcher browser(QStringLiteral("http"));
    field->setText(QStringLiteral("a@b.c"));
    boxes.then(BoxDriver::Press(Qt::Key_Return));
    window->subscribeClicked();
    ASSERT_EQ(boxes.seen().size(), 5u);
    const SeenBox& info = boxes.seen().back();
    EXPECT_EQ(info.icon, QMessageBox::Information);
    EXPECT_EQ(info.title, QStringLiteral("Information"));
    EXPECT_EQ(info.text,
              QStringLiteral(
                  "Make sure you are signed onto your Internet Service Provider. Then press OK"));
    EXPECT_EQ(info.buttons, QStringList{QStringLiteral("OK")});
    // Still the four beeps of the warnings; the information box adds none.
    EXPECT_EQ(beeps, 4);
    ASSERT_EQ(browser.urls.size(), 1u);
    // The encoded form is compared because it is what goes over the wire; '@' and '.' stay
    // unescaped in it.
    EXPECT_EQ(browser.urls[0].toEncoded(),
              "http://" HALVERIN_LIST_HOST "/cgi-bin/sub.pl?email=a@b.c&list=telvor&saver=1");
    // The vector is compared whole, so a second end would fail here as well as a wrong code.
    EXPECT_EQ(endCodes, std::vector<int>{0});
    EXPECT_TRUE(window->hasEnded());
    EXPECT_TRUE(PicturesOnDisk().isEmpty());
    // An empty list of files would also come from an empty folder that was left behind, so the
    // folder itself is asked for.
    EXPECT_FALSE(QDir(window->pictures().Folder()).exists());
}

TEST_F(SubscribeWindowTest, SignUpAddressReachesTheServerAsTyped)
{
    // Texts that pass the address check but are easily damaged in a query. A bare '+' would arrive
    // as a blank, "a%41" as "aA", and '#' would cut off the rest of the query; "ä" has to travel
    // as its UTF-8 bytes.
    const QString addresses[] = {
        QStringLiteral("a+b@c.d"),        QStringLiteral("a%41@b.c"),
        QStringLiteral("a#b@c.d"),        QStringLiteral("ä@b.c"),
        QStringLiteral("first last@b.c"), QStringLiteral(" a@b.c"),
        QStringLiteral("A@B.C"),          QStringLiteral("x;y=z/!*'()$,:~@b.c"),
    };
    for (const QString& address : addresses) {
        // A window that has subscribed has ended, so each address gets a new one. open() builds
        // the new window before the old one is destroyed; closing first makes sure the old one is
        // through with its end by then.
        window->close();
        open();
        UrlCatcher browser(QStringLiteral("http"));
        BoxDriver boxes(beeps);
        boxes.then(BoxDriver::Click(QStringLiteral("OK")));
        window->emailField()->setText(address);
        window->subscribeClicked();
        ASSERT_EQ(browser.urls.size(), 1u) << address.toStdString();
        const QUrl& url = browser.urls[0];
        EXPECT_EQ(url.host(), QStringLiteral(HALVERIN_LIST_HOST));
        EXPECT_EQ(url.path(), QStringLiteral("/cgi-bin/sub.pl"));
        // A '#' left unescaped would begin a fragment, and "list" and "saver" would then never be
        // sent to the server.
        EXPECT_FALSE(url.hasFragment()) << address.toStdString();
        // With scheme, host and path removed, "?email=..." is left; mid(1) drops the question
        // mark.
        const QByteArray query =
            url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemovePath).mid(1);
        // Split before decoding, as a server does. An '=' in the value does no harm, since only
        // '&' separates the pairs.
        const QList<QByteArray> pairs = query.split('&');
        ASSERT_EQ(pairs.size(), 3) << query.constData();
        EXPECT_TRUE(pairs[0].startsWith("email=")) << query.constData();
        // Six is the length of "email=". The value must come back exactly as typed, with its
        // blanks and capitals.
        EXPECT_EQ(ServerDecoded(pairs[0].mid(6)), address) << query.constData();
        EXPECT_EQ(pairs[1], "list=telvor");
        EXPECT_EQ(pairs[2], "saver=1");
    }
}

TEST_F(SubscribeWindowTest, NoThanksAsksAndYesEnds)
{
    BoxDriver boxes(beeps);
    // Escape in the window is "&No Thanks"; Escape in the box answers "&No".
    boxes.then(BoxDriver::Press(Qt::Key_Escape));
    // Sent to the field, not to the window, because the field has the focus and Escape must work
    // from there. The call returns after the box has been answered.
    QTest::keyClick(window->emailField(), Qt::Key_Escape);
    ASSERT_EQ(boxes.seen().size(), 1u);
    const SeenBox& confirm = boxes.seen()[0];
    EXPECT_EQ(confirm.icon, QMessageBox::Question);
    EXPECT_EQ(confirm.title, QStringLiteral("Confirm"));
    EXPECT_EQ(
        confirm.text,
        QStringLiteral(
            "Exit without signing onto the FREE screensaver announcement list. Are you sure?"));
    EXPECT_EQ(confirm.buttons, (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No")}));
    EXPECT_EQ(confirm.defaultButton, QStringLiteral("&Yes"));
    EXPECT_EQ(confirm.escapeButton, QStringLiteral("&No"));
    EXPECT_EQ(confirm.beepsBefore, 1);
    // "&No" must leave everything as it was: no end, the window visible, all ten pictures in
    // place.
    EXPECT_TRUE(endCodes.empty());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(PicturesOnDisk().size(), 10);

    // The "&No" button does the same; Enter in the box is "&Yes", which ends the program.
    boxes.then(BoxDriver::Click(QStringLiteral("&No")));
    window->noThanksButton()->click();
    EXPECT_TRUE(endCodes.empty());
    boxes.then(BoxDriver::Press(Qt::Key_Return));
    QTest::keyClick(window->emailField(), Qt::Key_Escape);
    // One box for each of the three requests to leave; only the last answer may have added an end
    // code.
    EXPECT_EQ(boxes.seen().size(), 3u);
    EXPECT_EQ(endCodes, std::vector<int>{0});
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(PicturesOnDisk().isEmpty());
}

TEST_F(SubscribeWindowTest, EnterInTheFieldSubscribes)
{
    BoxDriver boxes(beeps);
    boxes.then(BoxDriver::Press(Qt::Key_Return));
    // The hint is still untouched, so Return leads to the hint's warning, which shows that the key
    // reached the Subscribe path.
    QTest::keyClick(window->emailField(), Qt::Key_Return);
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].text, kHintWarning);
    // With the focus on "&No Thanks", Enter clicks that button.
    window->noThanksButton()->setFocus(Qt::TabFocusReason);
    // Escape answers "&No", so the window is still running when the title is checked.
    boxes.then(BoxDriver::Press(Qt::Key_Escape));
    QTest::keyClick(window->noThanksButton(), Qt::Key_Return);
    ASSERT_EQ(boxes.seen().size(), 2u);
    EXPECT_EQ(boxes.seen()[1].title, QStringLiteral("Confirm"));
}

TEST_F(SubscribeWindowTest, FieldHintAndLength)
{
    EmailField* field = window->emailField();
    // Reached by the keyboard the hint stays, wholly selected, and the first key replaces it.
    window->subscribeButton()->setFocus(Qt::TabFocusReason);
    // Tab moves on from the widget that has the focus, here Subscribe, although the key is sent to
    // No Thanks. The check after it confirms the first step before the second one is made.
    QTest::keyClick(window->noThanksButton(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window->noThanksButton());
    QTest::keyClick(window->noThanksButton(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(field->text(), kHint);
    // The selection is what lets the first typed letter replace the hint instead of being added to
    // it.
    EXPECT_EQ(field->selectedText(), kHint);
    QTest::keyClicks(field, QStringLiteral("x"));
    EXPECT_EQ(field->text(), QStringLiteral("x"));

    // Only a left click clears the hint; a right click (which opens the field's menu) and a
    // middle click (which pastes the selection on X11) leave it.
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        // Put back for each button, so that a hint lost to one click cannot affect the check of
        // the next.
        field->setText(kHint);
        QTest::mouseClick(field, button);
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
        EXPECT_EQ(field->text(), kHint) << "button " << int(button);
    }
    field->setText(kHint);
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_EQ(field->text(), QString());
    // Text other than the hint belongs to the user, so a left click must not clear it.
    field->setText(QStringLiteral("me@example.org"));
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_EQ(field->text(), QStringLiteral("me@example.org"));

    // The 61st character is refused.
    field->clear();
    // 59 letters and "b" make 60, the field's limit, so "c" is dropped. The field was cleared
    // first because text already in it would count towards the limit.
    QTest::keyClicks(field, QString(59, u'a') + QStringLiteral("bc"));
    EXPECT_EQ(field->text(), QString(59, u'a') + QStringLiteral("b"));
}

TEST_F(SubscribeWindowTest, TheCloseButtonEndsWithoutAQuestion)
{
    BoxDriver boxes(beeps);
    // The name is taken while the window is still running, so the check at the end does not depend
    // on what the window reports after its end.
    const QString folder = window->pictures().Folder();
    ASSERT_EQ(PicturesOnDisk().size(), 10);
    window->close();
    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(endCodes, std::vector<int>{0});
    EXPECT_FALSE(QDir(folder).exists());
}

// Each closing of a box activates the window again: its pictures are written anew and the
// focus goes into the field, wherever it was before the box.
TEST_F(SubscribeWindowTest, EachClosedBoxActivatesTheWindowAgain)
{
    BoxDriver boxes(beeps);
    const QString picture3 = window->pictures().FileName(3);
    // Two rounds, because rewriting after the first box alone would not show that it happens after
    // each one.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // Spoils the file so that a rewrite can be seen; with the right bytes still in place the
        // wait below would succeed at once.
        WriteFile(picture3, "stale");
        // Moves the focus away from the field, otherwise finding it there after the box would
        // prove nothing.
        window->noThanksButton()->setFocus(Qt::TabFocusReason);
        boxes.then(BoxDriver::Click(QStringLiteral("&No")));
        window->noThanksButton()->click();
        // The activation runs from the event loop after the click has returned, so the result is
        // waited for, up to five seconds.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return ReadAll(picture3) == ReadAll(QStringLiteral(":/JPG/IMAGE3")); }, 5000))
            << "picture 3 not written again";
        EXPECT_EQ(window->focusWidget(), window->emailField());
    }
    EXPECT_TRUE(endCodes.empty());
}

TEST_F(SubscribeWindowTest, APictureThatCannotBeWrittenEndsTheProgram)
{
    // A folder in the place of picture 5: the next activation, when a box closes, cannot write
    // it.
    const QString folder = window->pictures().Folder();
    // The file has to go first, since mkdir fails on a name that is taken.
    ASSERT_TRUE(QFile::remove(window->pictures().FileName(5)));
    ASSERT_TRUE(QDir().mkdir(window->pictures().FileName(5)));
    BoxDriver boxes(beeps);
    boxes.then(BoxDriver::Click(QStringLiteral("&No")));
    window->noThanksClicked();
    // The failure shows up in the activation after the box, not within the call above, so the end
    // has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !endCodes.empty(); }, 5000));
    // Code 1 tells a failed run from the 0 of an ordinary end.
    EXPECT_EQ(endCodes, std::vector<int>{1});
    EXPECT_TRUE(window->hasEnded());
    // QDir::Files leaves directories out, so the planted folder does not count here; the pictures
    // that were written must be gone.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList());
    // Nothing more happens afterwards: no ticks, no second end.
    window->close();
    EXPECT_EQ(endCodes, std::vector<int>{1});
}

TEST(IsFullEmailAddress, Rules)
{
    struct Case {
        const char* text;
        bool passes;
    } cases[] = {
        {"a@b.c", true},
        {"@b.c", false},   // '@' first
        {"ab.c", false},   // no '@'
        {"a@bc", false},   // no '.'
        {"a@b.c.", false}, // ends with '.'
        {"a@.c", true},
        {"x.y@b.c", false}, // a '.' before the '@'
        {"Name <a@b.c>", false},
        {"a@b.c?x", false},
        {"a&b@c.d", false},
        {"a@b.c>", false},
        {" a@b.c", true}, // a leading blank is kept and allowed
        {"A@B.C", true},
        {"Enter Your full Internet E-Mail Address Here!", false},
        {"Enter Your full Internet E-Mail Address@Here.", false},
        {"Enter Your full Internet E-Mail Address@Here!.x", true},
        {"", false},
        {"a@", false},
        {".@a", false},
        {"a.@b", false},
        {"a@b.", false},
        {"äö@ü.ß", true},
    };
    // The texts are UTF-8 bytes, so fromUtf8 is needed for the letters of the last case to arrive
    // as single characters.
    for (const Case& c : cases)
        EXPECT_EQ(IsFullEmailAddress(QString::fromUtf8(c.text)), c.passes) << c.text;
}
