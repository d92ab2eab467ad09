// The setup dialog's Photos page: its controls and what they enable, the folder list, OK, Cancel
// and Test with the photograph choices, the background count, and the tab row that reaches it.
#include "photos/PhotoFolders.h"
#include "platform/audio/DetachedTeardown.h"
#include "saver/ShowWindow.h"
#include "saver/setup/PhotosPage.h"
#include "tests/unit/SetupTestSupport.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <condition_variable>
#include <mutex>

namespace {

// The controls that depend on nothing but photographs being shown. The backdrop box also depends
// on the fit, and the Remove button on a chosen row, so the tests check those two apart.
const char* const kPhotoControls[] = {"photoFolderList", "addFolderButton", "subfoldersBox",
                                      "fitWhole",        "fitFill",         "fitAsBuiltIn",
                                      "captionsBox",     "photoCount"};

// The photograph choices as settings lines.
struct PhotoChoices {
    // The defaults show the user's photographs whole, with subfolders and backdrop. A test sets
    // only the fields that matter to it before it writes lines() to the store.
    int source = kUserPhotographs;
    QStringList folders;
    bool subfolders = true;
    int fit = kFitWhole;
    bool backdrop = true;
    bool captions = false;

    // Each arg() fills the lowest marker left, so the calls must stay in the order of the text.
    // The bools become 0 or 1 because the values are stored as numbers.
    QString lines() const
    {
        return QStringLiteral("\"PlayMusic\"=dword:0\n\"PhotoSource\"=dword:%1\n"
                              "\"PhotoFolders\"=\"%2\"\n\"PhotoSubfolders\"=dword:%3\n"
                              "\"PhotoFit\"=dword:%4\n\"PhotoBackdrop\"=dword:%5\n"
                              "\"PhotoCaptions\"=dword:%6")
            .arg(source)
            .arg(JoinPhotoFolders(folders))
            .arg(int(subfolders))
            .arg(fit)
            .arg(int(backdrop))
            .arg(int(captions));
    }
};

// Holds every count at its start until released (or until a deadline, so that a test that
// waits for a held count fails instead of hanging).
class CountGate {
public:
    // The returned function keeps a pointer to this gate, so the gate must outlive every count
    // that was given it; the fixture's TearDown sees to that.
    std::function<void()> gate()
    {
        return [this] {
            std::unique_lock lock(mutex_);
            // Counted before waiting, so a test can see that a count has arrived while it is still
            // held.
            ++entered_;
            changed_.notify_all();
            // Waiting gives up the mutex, so further counts can enter and entered() can answer
            // meanwhile. The predicate covers stray wake-ups and a gate that is already open.
            changed_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
        };
    }
    // Counts may enter from other threads, so even reading the number takes the lock.
    int entered()
    {
        std::lock_guard lock(mutex_);
        return entered_;
    }
    // Opening is for good: every held count is woken, and later ones pass straight through.
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int entered_ = 0;
    bool open_ = false;
};

// Each test gets its own photograph tree and its own cache folder. The page may still be counting
// in the background when a test ends, so the members must not go before TearDown has waited for
// the counts.
class SetupPhotosPage : public SetupDialogFixture {
protected:
    // Trips: two photographs, a text file and a hidden photograph; Trips/Lake: one more;
    // Home: one.
    void SetUp() override
    {
        for (const char* folder : {"Trips/Lake", "Home"})
            ASSERT_TRUE(QDir().mkpath(photoFolder(folder)));
        // Real image files in three formats, with the hidden one and the text file beside them to
        // show what the count leaves out.
        for (const auto& [file, format] : {std::pair{"Trips/a.jpg", "JPG"},
                                           {"Trips/b.png", "PNG"},
                                           {"Trips/.hidden.jpg", "JPG"},
                                           {"Trips/Lake/c.bmp", "BMP"},
                                           {"Home/d.bmp", "BMP"}}) {
            QImage photo(4, 3, QImage::Format_RGB32);
            photo.fill(Qt::darkCyan);
            ASSERT_TRUE(photo.save(photoFolder(file), format)) << file;
        }
        QFile text(photoFolder("Trips/notes.txt"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a photograph");
    }

    // The order matters: the gate is opened first so that held counts can finish, then the dialog
    // is closed and destroyed, and only then are the counts awaited. Waiting first would leave
    // them held until their own deadline.
    void TearDown() override
    {
        gate_.open();
        // A test may already have destroyed the dialog itself.
        if (dialog_)
            dialog_->reject();
        dialog_.reset();
        // The counts end before their folders go.
        EXPECT_TRUE(WaitForDetachedTeardowns(std::chrono::seconds(10)));
    }

    QString photoFolder(const char* name) const
    {
        return photos_.path() + u'/' + QLatin1String(name);
    }

    PhotosPage* page() const { return dialog_->findChild<PhotosPage*>(); }
    QString countLine() const { return child<QLabel>("photoCount")->text(); }
    bool waitForCountLine(const QString& expected) const
    {
        // qWaitFor keeps the event loop running, so the result of a background count can reach the
        // label. It returns as soon as the text matches and gives up after ten seconds.
        return QTest::qWaitFor([&] { return countLine() == expected; }, 10000);
    }

    // Adds a folder through the page's own button, the chooser answering `answer`.
    void addFolder(const QString& answer)
    {
        // Answers in place of a real folder dialog, which would block the test. The answer is
        // captured by value because the page keeps the function after this call returns.
        page()->setFolderChooser([answer] { return answer; });
        click("addFolderButton");
    }

    QStringList listedFolders() const
    {
        QStringList shown;
        auto* list = child<QListWidget>("photoFolderList");
        for (int row = 0; row < list->count(); ++row)
            shown << list->item(row)->text();
        return shown;
    }

    QTemporaryDir cache_;
    // Points the cache at a temporary folder, so the test neither reads nor fills the user's own.
    // It is declared after cache_ because its initialiser needs that path.
    ScopedEnv cacheHome_{"XDG_CACHE_HOME", cache_.path().toLocal8Bit()};
    QTemporaryDir photos_;
    CountGate gate_;
};

// The first two numbers are what gets stored; the two bools are the enabled states expected from
// them.
struct EnablingCase {
    const char* name;
    int source, fit;
    bool photoControls, backdrop;
};

class SetupPhotosEnabling : public SetupPhotosPage,
                            public ::testing::WithParamInterface<EnablingCase> {};

} // namespace

TEST_P(SetupPhotosEnabling, StoredChoicesShownAndWhatDoesNotApplyDisabled)
{
    const EnablingCase& c = GetParam();
    PhotoChoices stored;
    stored.source = c.source;
    stored.fit = c.fit;
    stored.folders = {photoFolder("Trips"), photoFolder("Home")};
    // Subfolders and captions are set against their defaults, so the checks below fail if the page
    // ignores the stored values.
    stored.subfolders = false;
    stored.captions = true;
    writeSettings(stored.lines());
    open();
    const char* sources[] = {"builtInSource", "photographSource", "bothSources"};
    const char* fits[] = {"fitWhole", "fitFill", "fitAsBuiltIn"};
    // The stored numbers double as indexes here, so both name lists must stay in the order of the
    // source and fit constants.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(child<QRadioButton>(sources[i])->isChecked(), i == c.source) << sources[i];
        EXPECT_EQ(child<QRadioButton>(fits[i])->isChecked(), i == c.fit) << fits[i];
    }
    EXPECT_EQ(listedFolders(), QStringList({photoFolder("Trips"), photoFolder("Home")}));
    EXPECT_FALSE(child<QCheckBox>("subfoldersBox")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("backdropBox")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("captionsBox")->isChecked());
    // The source buttons are never disabled, otherwise there would be no way back from the
    // built-in pictures.
    for (const char* name : sources)
        EXPECT_TRUE(child<QWidget>(name)->isEnabled()) << name;
    for (const char* name : kPhotoControls)
        EXPECT_EQ(child<QWidget>(name)->isEnabled(), c.photoControls) << name;
    EXPECT_EQ(child<QWidget>("backdropBox")->isEnabled(), c.backdrop);
    // Remove waits for a folder to be chosen.
    EXPECT_FALSE(child<QWidget>("removeFolderButton")->isEnabled());
    // Choosing a row is not enough on its own: with the built-in pictures Remove stays disabled
    // even then.
    child<QListWidget>("photoFolderList")->setCurrentRow(1);
    EXPECT_EQ(child<QWidget>("removeFolderButton")->isEnabled(), c.photoControls);
}

// The backdrop applies only when photographs are shown and they are fitted whole, so just one of
// the four cases enables it.
INSTANTIATE_TEST_SUITE_P(
    SetupDialog, SetupPhotosEnabling,
    ::testing::Values(EnablingCase{"built_in", kBuiltInPictures, kFitWhole, false, false},
                      EnablingCase{"mine_whole", kUserPhotographs, kFitWhole, true, true},
                      EnablingCase{"both_fill", kBothSources, kFitFill, true, false},
                      EnablingCase{"mine_as_built_in", kUserPhotographs, kFitAsBuiltIn, true,
                                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupPhotosPage, ClicksEnableAndDisableAsTheChoicesChange)
{
    PhotoChoices stored;
    stored.source = kBuiltInPictures;
    stored.folders = {photoFolder("Home")};
    writeSettings(stored.lines());
    open();
    click("bothSources");
    EXPECT_TRUE(child<QWidget>("photoFolderList")->isEnabled());
    // The stored fit is the default, whole, so changing the source alone is enough to enable the
    // backdrop box.
    EXPECT_TRUE(child<QWidget>("backdropBox")->isEnabled());
    click("fitFill");
    EXPECT_FALSE(child<QWidget>("backdropBox")->isEnabled());
    click("fitWhole");
    EXPECT_TRUE(child<QWidget>("backdropBox")->isEnabled());
    click("builtInSource");
    for (const char* name : kPhotoControls)
        EXPECT_FALSE(child<QWidget>(name)->isEnabled()) << name;
    EXPECT_FALSE(child<QWidget>("backdropBox")->isEnabled());
}

TEST_F(SetupPhotosPage, TheFolderListAddsOnceAndRemovesTheChosenFolder)
{
    PhotoChoices stored;
    stored.folders = {photoFolder("Trips"), photoFolder("Home")};
    writeSettings(stored.lines());
    open();
    auto* list = child<QListWidget>("photoFolderList");
    addFolder(QString()); // the chooser was cancelled
    // The same folder with a trailing '/' must be recognised as already listed, not added a second
    // time.
    addFolder(photoFolder("Home") + u'/');
    EXPECT_EQ(listedFolders(), QStringList({photoFolder("Trips"), photoFolder("Home")}));
    EXPECT_EQ(list->currentRow(), 1) << "the folder already listed is shown";
    addFolder(photoFolder("Trips/Lake"));
    EXPECT_EQ(listedFolders(),
              QStringList({photoFolder("Trips"), photoFolder("Home"), photoFolder("Trips/Lake")}));
    // The settings follow each change at once and in the list's order, without waiting for OK.
    EXPECT_EQ(SplitPhotoFolders(settings_.PhotoFolders), listedFolders());
    // Row 1 is Home. Once it is gone, Trips/Lake moves up into row 1 and becomes the chosen one.
    list->setCurrentRow(1);
    click("removeFolderButton");
    EXPECT_EQ(listedFolders(), QStringList({photoFolder("Trips"), photoFolder("Trips/Lake")}));
    // The next folder is chosen, so that Remove goes on with it.
    EXPECT_EQ(list->currentRow(), 1);
    // The first click removes Trips/Lake, the last row, so the choice must move back to Trips for
    // the second click to empty the list.
    click("removeFolderButton");
    click("removeFolderButton");
    EXPECT_TRUE(listedFolders().isEmpty());
    EXPECT_TRUE(settings_.PhotoFolders.isEmpty());
    EXPECT_FALSE(child<QWidget>("removeFolderButton")->isEnabled());
}

TEST_F(SetupPhotosPage, OkStoresTheSixChoicesAndCancelLeavesTheFileByteForByte)
{
    PhotoChoices stored;
    stored.source = kBuiltInPictures;
    stored.folders = {photoFolder("Trips")};
    stored.backdrop = false;
    writeSettings(stored.lines());
    // A folder whose name holds the separator of the stored list.
    const QString odd = photoFolder("Home") + QStringLiteral("/a:b\\c");
    ASSERT_TRUE(QDir().mkpath(odd));
    // The same edits run twice, ending in OK and then in Cancel, so the Cancel round shows that
    // they leave no trace in the file.
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        open();
        // Taken after opening, so that only what the edits and Cancel do is compared.
        const QByteArray before = storeBytes();
        // Must come first: with the stored built-in source the photograph controls are disabled.
        click("bothSources");
        addFolder(odd);
        // Row 0 is the stored Trips folder; removing it leaves only the odd one.
        child<QListWidget>("photoFolderList")->setCurrentRow(0);
        click("removeFolderButton");
        click("subfoldersBox");
        // Has to come before the change of fit, because the backdrop box is enabled only while
        // photographs are shown whole.
        click("backdropBox");
        click("fitAsBuiltIn");
        click("captionsBox");
        click("allMonitorsBox");
        EXPECT_TRUE(settings_.AllMonitors);
        EXPECT_EQ(settings_.PhotoSource, kBothSources);
        // Splitting the stored text gives one folder again, so the separator inside its name was
        // not taken for the end of a folder.
        EXPECT_EQ(SplitPhotoFolders(settings_.PhotoFolders), QStringList{odd});
        EXPECT_FALSE(settings_.PhotoSubfolders);
        EXPECT_TRUE(settings_.PhotoBackdrop);
        EXPECT_EQ(settings_.PhotoFit, kFitAsBuiltIn);
        EXPECT_TRUE(settings_.PhotoCaptions);
        click(ok ? "okButton" : "cancelButton");
        EXPECT_FALSE(dialog_->isVisible());
        if (!ok) {
            EXPECT_EQ(storeBytes(), before);
            continue;
        }
        const SaverSettings saved = storedSettings();
        EXPECT_EQ(saved.PhotoSource, kBothSources);
        EXPECT_EQ(SplitPhotoFolders(saved.PhotoFolders), QStringList{odd});
        EXPECT_FALSE(saved.PhotoSubfolders);
        EXPECT_TRUE(saved.PhotoBackdrop);
        EXPECT_EQ(saved.PhotoFit, kFitAsBuiltIn);
        EXPECT_TRUE(saved.PhotoCaptions);
        EXPECT_TRUE(saved.AllMonitors);
        writeSettings(stored.lines()); // the same start for Cancel
    }
}

TEST_F(SetupPhotosPage, TestShowRunsWithTheUnsavedPhotoChoices)
{
    PhotoChoices stored;
    stored.source = kBuiltInPictures;
    stored.folders = {photoFolder("Trips")};
    writeSettings(stored.lines());
    open();
    const QByteArray before = storeBytes();
    click("photographSource");
    addFolder(photoFolder("Home"));
    click("subfoldersBox");
    click("fitFill");
    click("captionsBox");
    // A copy of the edited choices, to compare with once the show has ended.
    const SaverSettings edited = settings_;
    std::optional<SaverSettings> shown;
    QTimer ender;
    ender.setInterval(100);
    // The click on Test does not return while the show runs, so this timer does its work from the
    // event loop inside that call. It looks for the show every 100 ms, copies its settings and
    // closes it.
    QObject::connect(&ender, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* show = qobject_cast<ShowWindow*>(w); show && show->isVisible()) {
                shown = show->settings();
                show->close();
            }
    });
    ender.start();
    QTimer guard; // a show that never appears fails the test instead of hanging it
    guard.setSingleShot(true);
    // This closes a show window even if it never became visible, which the timer above would pass
    // over.
    QObject::connect(&guard, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("ShowWindow"))
                w->close();
    });
    guard.start(15000);
    click("testButton"); // returns when the show has ended
    // Must stop the test here, since the lines below read the captured settings.
    ASSERT_TRUE(shown.has_value()) << "no test show";
    EXPECT_EQ(shown->PhotoSource, kUserPhotographs);
    EXPECT_EQ(SplitPhotoFolders(shown->PhotoFolders),
              QStringList({photoFolder("Trips"), photoFolder("Home")}));
    EXPECT_FALSE(shown->PhotoSubfolders);
    EXPECT_EQ(shown->PhotoFit, kFitFill);
    EXPECT_TRUE(shown->PhotoCaptions);
    // Back in the dialog, the choices stand as they were, still unsaved.
    EXPECT_EQ(settings_, edited);
    EXPECT_TRUE(child<QRadioButton>("fitFill")->isChecked());
    EXPECT_EQ(listedFolders(), QStringList({photoFolder("Trips"), photoFolder("Home")}));
    // Test may use the unsaved choices but must not write them to the file.
    EXPECT_EQ(storeBytes(), before);
}

TEST_F(SetupPhotosPage, TheCountFollowsTheFolderList)
{
    PhotoChoices stored;
    stored.folders = {photoFolder("Trips")};
    writeSettings(stored.lines());
    open();
    // Each step, then the line it leads to. Trips holds a.jpg, b.png and Lake/c.gif, Home
    // d.bmp; the hidden photograph and the text file never count.
    const std::pair<std::function<void()>, QString> steps[] = {
        {[] {}, QStringLiteral("Photographs found: 3")},
        {[&] { addFolder(photoFolder("Home")); }, QStringLiteral("Photographs found: 4")},
        {[&] { click("subfoldersBox"); }, QStringLiteral("Photographs found: 3")},
        {[&] {
             // Row 0 is Trips. With it gone only Home's one photograph is left, down from 3 with
             // subfolders off: a.jpg, b.png and d.bmp.
             child<QListWidget>("photoFolderList")->setCurrentRow(0);
             click("removeFolderButton");
         },
         QStringLiteral("Photographs found: 1")},
        {[&] { click("removeFolderButton"); }, QStringLiteral("No photographs found")},
        {[&] { addFolder(photoFolder("Trips/Lake")); }, QStringLiteral("Photographs found: 1")},
        {[&] { click("builtInSource"); }, QString()},
        {[&] { click("bothSources"); }, QStringLiteral("Photographs found: 1")},
    };
    // The steps build on each other, so their order cannot change; the trace names the step that
    // failed.
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        steps[i].first();
        EXPECT_TRUE(waitForCountLine(steps[i].second)) << countLine().toStdString();
    }
}

TEST_F(SetupPhotosPage, ALongCountSaysSoRestartsOnChangeAndNeverHoldsUpClosing)
{
    PhotoChoices stored;
    // Starting with the built-in pictures keeps any count from running before the gate is in
    // place.
    stored.source = kBuiltInPictures;
    stored.folders = {photoFolder("Trips")};
    writeSettings(stored.lines());
    open();
    page()->setCountGate(gate_.gate());
    click("photographSource");
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate_.entered() == 1; }, 10000));
    QTest::qWait(200); // the line is polled: it has had time to change, and must not have
    EXPECT_EQ(countLine(), QStringLiteral("Looking for photographs..."));
    // The first count is still held here, so a second arrival at the gate proves that the page did
    // not wait for it before starting anew.
    addFolder(photoFolder("Home"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return gate_.entered() == 2; }, 10000))
        << "the count did not start again for the new list";
    EXPECT_EQ(countLine(), QStringLiteral("Looking for photographs..."));
    // Cancel and the dialog's end while two counts are held.
    QElapsedTimer closing;
    closing.start();
    click("cancelButton");
    // Destroyed while the gate is still shut. A held count waits up to ten seconds, so a close
    // that waited for it would far exceed the two seconds allowed.
    dialog_.reset();
    EXPECT_LT(closing.elapsed(), 2000);
}

TEST_F(SetupPhotosPage, ThePhotosTabIsReachedByKeyboardAndMouse)
{
    open();
    auto* pages = dialog_->findChild<QTabWidget*>();
    const int photos = pages->indexOf(page());
    ASSERT_EQ(photos, pages->count() - 1);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    // The dialog opens on the tab just before Photos, so a single Ctrl+Tab is enough.
    ASSERT_EQ(pages->currentIndex(), photos - 1);
    // Ctrl+Tab to the page, Tab into it, an arrow to the next source, Ctrl+Shift+Tab back.
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        // Sent to the window and not to a widget, so that focus and shortcuts are worked out as
        // for a real key press, which needs the window active.
        QTest::keyClick(dialog_->windowHandle(), key, modifiers);
    };
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pages->currentIndex(), photos);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), child<QWidget>("builtInSource"));
    // An arrow key in a group of radio buttons moves the focus and checks the next one, so the
    // setting changes without a click.
    press(Qt::Key_Right);
    EXPECT_EQ(settings_.PhotoSource, kUserPhotographs);
    press(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pages->currentIndex(), photos - 1);

    // The row's scroll arrows lie wholly inside the dialog, and bring the last tab in.
    QTabBar* bar = pages->tabBar();
    const QList<QToolButton*> arrows = bar->findChildren<QToolButton*>();
    // The tab bar has one scroll button for each direction; the code below relies on there being
    // exactly two.
    ASSERT_EQ(arrows.size(), 2);
    const QRect dialogRect = dialog_->rect();
    QToolButton* right = arrows[0];
    for (QToolButton* arrow : arrows) {
        ASSERT_TRUE(arrow->isVisible());
        // The button's position is relative to the tab bar, so it is mapped to the dialog before
        // the two rectangles are compared.
        EXPECT_TRUE(
            dialogRect.contains(QRect(arrow->mapTo(dialog_.get(), QPoint()), arrow->size())))
            << arrow->arrowType();
        if (arrow->arrowType() == Qt::RightArrow)
            right = arrow;
    }
    // The buttons are children of the bar, so their x and the tab rectangles share the same
    // coordinates.
    const int arrowsLeft = std::min(arrows[0]->x(), arrows[1]->x());
    // Scrolls until the last tab ends left of the buttons. The limit of eight clicks keeps a row
    // that does not scroll from looping forever.
    for (int i = 0; i < 8 && bar->tabRect(photos).right() >= arrowsLeft; ++i)
        QTest::mouseClick(right, Qt::LeftButton);
    ASSERT_LT(bar->tabRect(photos).right(), arrowsLeft);
    // The keyboard part left the tab before this one current, so a changed index can only come
    // from this click.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(photos).center());
    EXPECT_EQ(pages->currentIndex(), photos);
}
