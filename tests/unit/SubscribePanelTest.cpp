#include "common/JpegDecoder.h"
#include "common/TempFileNames.h"
#include "common/Trace.h"
#include "subscribe/PanelPictures.h"
#include "subscribe/PanelSlideshow.h"
#include "tests/unit/EngineHarness.h"
#include "tests/unit/FileHelpers.h"
#include "tests/unit/SubscribeTestSupport.h"

#include <QProcess>
#include <map>
#include <memory>

#include <sys/file.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

// The panel's slideshow on the headless engine, over pictures unpacked into a private
// temporary folder (in the tests, the embedded pictures are the saver's; the panel shows
// their top-left corner).
class PanelTest : public PrivateRuntimeDir {
protected:
    void SetUp() override { pictures.Unpack(); }
    void TearDown() override { pictures.Delete(); }

    // What picture n looks like on the panel.
    Bitmap Expected(int n)
    {
        Bitmap expected(PanelSlideshow::PictureWidth, PanelSlideshow::PictureHeight);
        DecodeJpegInto(pictures.FileName(n), expected);
        return expected;
    }

    // Ticks until the running transition has ended (the pause has begun).
    void RunTransition(PanelSlideshow& show, int maxTicks = 100000)
    {
        for (int i = 0; i < maxTicks && show.InTransition(); ++i)
            show.Tick();
        ASSERT_FALSE(show.InTransition());
    }

    PanelPictures pictures;
    RecordingTimer timer;
    RandomGenerator rng{11};
    int fatals = 0;
    PanelSlideshow show{timer, rng, [this](int n) { return pictures.FileName(n); },
                        [this] { ++fatals; }};
};

} // namespace

TEST_F(PanelTest, PicturesInOrderWithThreeSecondPauses)
{
    // Before the window's activation the ticks change nothing.
    for (int i = 0; i < 3; ++i)
        show.Tick();
    EXPECT_EQ(show.pictureNumber(), 0);
    EXPECT_FALSE(show.InTransition());
    EXPECT_EQ(timer.interval(), 250);

    show.Activate();
    std::vector<int> shown;
    for (int picture = 0; picture < 21; ++picture) {
        show.Tick(); // the first tick after the activation or after the pause starts the picture
        ASSERT_TRUE(show.InTransition()) << "picture " << picture;
        RunTransition(show);
        ASSERT_TRUE(show.screen().image() == Expected(show.pictureNumber()).image())
            << show.pictureNumber();
        EXPECT_EQ(timer.interval(), 3000);
        EXPECT_TRUE(timer.isActive());
        shown.push_back(show.pictureNumber());
    }
    const std::vector<int> expected{1, 2, 3, 4, 5, 6, 7, 8, 9,  10, 1,
                                    2, 3, 4, 5, 6, 7, 8, 9, 10, 1};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(fatals, 0);
}

TEST_F(PanelTest, ThirteenEffectsAboutEquallyOften)
{
    // A small picture of the panel's size keeps thousands of starts quick.
    const QString small = tempDir() + QStringLiteral("small.jpg");
    QImage picture(PanelSlideshow::PictureWidth, PanelSlideshow::PictureHeight,
                   QImage::Format_RGB32);
    picture.fill(qRgb(200, 100, 50));
    ASSERT_TRUE(picture.save(small, "JPG"));

    constexpr int kDraws = 13 * 300;
    std::map<int, int> counts;
    for (int i = 0; i < kDraws; ++i) {
        show.StartRandomEffect(small);
        const int effect = show.LastEffect();
        ++counts[effect];
        ASSERT_TRUE(show.InTransition());
        ASSERT_EQ(show.engine().stepCode(), FindEffect(effect)->stepCode) << effect;
    }
    std::vector<int> drawn;
    for (const auto& [effect, count] : counts) {
        drawn.push_back(effect);
        // 300 expected, standard deviation about 17.
        EXPECT_GT(count, 220) << "effect " << effect;
        EXPECT_LT(count, 380) << "effect " << effect;
    }
    EXPECT_EQ(drawn, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 18, 19, 23, 24, 25, 26}));
}

TEST_F(PanelTest, CurtainsCountTheirCellsFromTheHeightAndRevealEveryPixel)
{
    struct Case {
        int amount;
        std::array<int, 4> directions;
    } cases[] = {
        {3, {1, 0, 0, 0}},  {3, {2, 0, 0, 0}},   {3, {3, 0, 0, 0}},   {3, {4, 0, 0, 0}},
        {3, {1, 2, 0, 0}},  {3, {3, 4, 0, 0}},   {3, {2, 4, 1, 3}},   {44, {4, 0, 0, 0}},
        {62, {2, 4, 2, 4}}, {200, {2, 4, 1, 4}}, {209, {1, 4, 2, 4}},
    };
    show.Activate();
    for (const Case& c : cases) {
        // The cycle starts its next picture; the case's curtain takes the place of the effect
        // drawn for it, and its end starts the pause.
        show.Tick();
        ASSERT_TRUE(show.InTransition());
        show.screen().fill(qRgb(255, 0, 255)); // a colour the picture does not hold
        EffectParams params;
        params.amount = c.amount;
        params.interval = 40;
        for (size_t i = 0; i < c.directions.size(); ++i)
            params.directions[i] =
                CurtainDirection(c.directions[i]); // 1 right, 2 left, 3 down, 4 up
        show.engine().StartTransition(StepCode::Curtains, params, pictures.FileName(2));
        EXPECT_EQ(show.engine().state().curtains.lastEdge, 343 / c.amount);
        RunTransition(show);
        EXPECT_TRUE(show.screen().image() == show.nextScreen().image())
            << "A = " << c.amount << ", first direction " << c.directions[0];
    }
    const int limitForA3 = 343 / 3;
    EXPECT_EQ(limitForA3, 114);
}

TEST_F(PanelTest, ALaterActivationGoesOnWithTheCycle)
{
    show.Activate();
    for (int picture = 1; picture <= 2; ++picture) {
        show.Tick();
        RunTransition(show);
    }
    show.Tick(); // picture 3 begins
    ASSERT_EQ(show.pictureNumber(), 3);
    ASSERT_TRUE(show.InTransition());
    const StepCode stepCode = show.engine().stepCode();

    // During a transition: it goes on, and picture 4 follows it.
    show.Activate();
    show.Tick();
    EXPECT_TRUE(show.InTransition());
    EXPECT_EQ(show.pictureNumber(), 3);
    EXPECT_EQ(show.engine().stepCode(), stepCode);
    RunTransition(show);
    EXPECT_TRUE(show.screen().image() == Expected(3).image());

    // During the pause: the pause stays three seconds and picture 4 follows it.
    show.Activate();
    EXPECT_EQ(timer.interval(), 3000);
    show.Tick();
    EXPECT_TRUE(show.InTransition());
    EXPECT_EQ(show.pictureNumber(), 4);
    EXPECT_EQ(fatals, 0);
}

TEST_F(PanelTest, AMissingPictureEndsTheSlideshow)
{
    show.Activate();
    show.Tick();
    RunTransition(show);
    ASSERT_TRUE(QFile::remove(pictures.FileName(2)));
    show.Tick();
    EXPECT_EQ(fatals, 1);
    EXPECT_TRUE(show.engine().phase() == TransitionEngine::Phase::Halted);
    EXPECT_FALSE(timer.isActive());
    show.Tick();
    EXPECT_EQ(fatals, 1);
}

TEST_F(PanelTest, PicturesLiveInAFolderOfTheirOwn)
{
    // The saver's pictures under the same names, in the shared temporary folder.
    for (int n = 1; n <= 10; ++n)
        WriteFile(PictureFileName(n), "saver picture");
    PanelPictures other;
    other.Unpack();
    EXPECT_NE(other.Folder(), pictures.Folder());
    EXPECT_TRUE(pictures.Folder().startsWith(tempDir() + QStringLiteral("subscribe-")));
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(pictures.Folder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    for (int n = 1; n <= 10; ++n) {
        EXPECT_EQ(ReadAll(pictures.FileName(n)), ReadAll(QStringLiteral(":/JPG/IMAGE%1").arg(n)));
        EXPECT_NE(pictures.FileName(n), other.FileName(n));
    }

    // Unpacking again (each activation does) replaces the files and reports nothing.
    QStringList traces;
    SetTraceObserver([&traces](const QString& text) { traces << text; });
    WriteFile(other.FileName(3), "stale");
    other.Unpack();
    SetTraceObserver({});
    EXPECT_EQ(traces, QStringList());
    EXPECT_EQ(ReadAll(other.FileName(3)), ReadAll(QStringLiteral(":/JPG/IMAGE3")));

    other.Delete();
    EXPECT_FALSE(QDir(other.Folder()).exists());
    for (int n = 1; n <= 10; ++n) {
        EXPECT_EQ(ReadAll(PictureFileName(n)), "saver picture");
        EXPECT_TRUE(QFile::exists(pictures.FileName(n)));
    }
}

// Folders left by other runs: a folder is abandoned when no process holds the lock on its
// holder, whatever the process number in its name and holder (numbers are reused, and name
// nothing across PID namespaces); only the panel's own files go with it.
TEST_F(PanelTest, FoldersNoProcessHoldsAreClearedAway)
{
    // A process that has ended, and its number.
    QProcess finished;
    finished.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    ASSERT_TRUE(finished.waitForFinished());
    const QString gone = QString::fromLatin1(finished.readAllStandardOutput()).trimmed();
    const QString alive = QString::number(::getppid());

    enum class Holder { None, Free, Held };
    const QStringList panelFiles{QStringLiteral("l3jvbfr9a1.jpg"),
                                 QStringLiteral("l3jvbfr9a10.jpg")};
    struct Case {
        const char* what;
        QString pid;
        Holder holder;
        bool old; // made over a minute ago
        QStringList files;
        QStringList left; // empty: the folder is gone
    } cases[] = {
        {"ended, free", gone, Holder::Free, false, panelFiles, {}},
        {"ended, free, a file not its own",
         gone,
         Holder::Free,
         false,
         {QStringLiteral("l3jvbfr9a3.jpg"), QStringLiteral("notes.txt")},
         {QStringLiteral("notes.txt")}},
        {"a live number, free", alive, Holder::Free, true, panelFiles, {}},
        {"pid 1, free", QStringLiteral("1"), Holder::Free, false, panelFiles, {}},
        {"a gone number, held", gone, Holder::Held, true, panelFiles, panelFiles},
        {"no holder, old", alive, Holder::None, true, panelFiles, {}},
        {"no holder, being set up", gone, Holder::None, false, panelFiles, panelFiles},
    };
    std::vector<std::unique_ptr<QFile>> locks;
    std::vector<QString> folders;
    int serial = 100; // the folders' six-character endings: "abc101" and on
    for (const Case& c : cases) {
        const QString folder =
            tempDir() + QStringLiteral("subscribe-%1-abc%2/").arg(c.pid).arg(++serial);
        folders.push_back(folder);
        ASSERT_TRUE(QDir().mkdir(folder));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const QString& file : c.files)
            WriteFile(folder + file, "left");
        if (c.holder != Holder::None) {
            WriteFile(folder + QStringLiteral(".holder"), c.pid.toLatin1() + '\n');
            if (c.holder == Holder::Held) {
                auto& lock = locks.emplace_back(std::make_unique<QFile>(folder + ".holder"));
                ASSERT_TRUE(lock->open(QIODevice::ReadWrite));
                ASSERT_EQ(::flock(lock->handle(), LOCK_EX | LOCK_NB), 0);
            }
        }
        if (c.old) {
            const utimbuf longAgo{std::time(nullptr) - 3600, std::time(nullptr) - 3600};
            ASSERT_EQ(::utime(QFile::encodeName(folder).constData(), &longAgo), 0);
        }
    }

    PanelPictures next;
    next.Unpack();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        QStringList left = QDir(folders[i]).entryList(QDir::Files);
        left.removeAll(QStringLiteral(".holder"));
        EXPECT_EQ(left, c.left) << c.what;
        EXPECT_EQ(QDir(folders[i]).exists(), !c.left.isEmpty()) << c.what;
    }
    EXPECT_TRUE(QFile::exists(pictures.FileName(1))) << "this process's own folder stays";
    next.Delete();
}

// The window ends, with its pictures deleted, when a picture has gone from its folder.
using SubscribeWindowPanel = SubscribeWindowFixture;
TEST_F(SubscribeWindowPanel, ARemovedPictureEndsTheProgram)
{
    const QString folder = window->pictures().Folder();
    ASSERT_TRUE(QFile::remove(window->pictures().FileName(1)));
    window->slideshow().Tick(); // the first picture is due
    EXPECT_EQ(endCodes, std::vector<int>{1});
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(QDir(folder).exists());
}
