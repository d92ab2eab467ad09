/*
 * Drives the slideshow by hand over generated pictures and checks selection order, placement,
 * resizing, the flag and failure handling. The fixture writes flat-colour JPEGs on demand and Make
 * starts a show on them. AdvanceSlideshow composes a picture into nextScreen and sets off a
 * transition; repeated onStepTick calls carry it over to screen until the engine pauses, and the
 * tick that ends the pause brings the next picture. Tests thus move time by calling ticks and read
 * results as pixels. The settings, timer and random generator belong to the fixture and are shared
 * by the shows a test makes.
 */
#include "saver/SaverSlideshow.h"
#include "EngineHarness.h"
#include "common/JpegDecoder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Picture n is a JPEG of the pictures' size in one flat colour that encodes n, so a composed screen
// tells which picture it shows and where.
QRgb PictureColour(int n) { return qRgb(10 * n, 255 - 10 * n, 128); }

// JPEG is lossy, so decoded pixels may miss the encoded colour slightly. Neighbouring pictures are
// 10 apart in red and green, for example (10, 245, 128) and (20, 235, 128), so with a tolerance
// below 6 the exact colour of one never passes for another.
bool Near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 6 && std::abs(qGreen(a) - qGreen(b)) < 6 &&
           std::abs(qBlue(a) - qBlue(b)) < 6;
}

class SaverSlideshowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Given in seconds: the activation test below expects a timer interval of 3000
        // milliseconds from this 3.
        settings.WaitBetweenFrames = 3;
        settings.TransEffects = QStringLiteral("1111111"); // the curtains and blocks
        settings.ShowPictures = QString(kPictureCount, QLatin1Char('1'));
        settings.StretchImagesToFit = true;
    }

    // Writes the picture on its first request and afterwards returns the same file, so repeated
    // shows in one test do not encode it again. The files last as long as the fixture's temporary
    // directory.
    QString File(int n)
    {
        const QString path = dir.filePath(QStringLiteral("p%1.jpg").arg(n));
        if (!QFile::exists(path)) {
            QImage img(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
            img.fill(PictureColour(n));
            img.save(path, "JPG", 95);
        }
        return path;
    }

    // The callbacks capture the fixture, so the show must not outlive it. Begin fixes the screen
    // size but shows no picture yet; the test has to call AdvanceSlideshow or PreparePicture
    // itself.
    std::unique_ptr<SaverSlideshow> Make(int w, int h)
    {
        auto show = std::make_unique<SaverSlideshow>(
            settings, timer, rng, [this](int n) { return File(n); }, [this] { ++fatals; });
        show->Begin(w, h);
        return show;
    }

    // Runs the cycle until n pictures have been fully shown; returns their numbers.
    std::vector<int> ShownPictures(SaverSlideshow& show, int n)
    {
        std::vector<int> shown;
        show.AdvanceSlideshow();
        // The guard bounds the number of ticks: a show that stalls returns too few pictures and
        // fails the caller's comparison instead of hanging the test.
        for (int guard = 0; int(shown.size()) < n && guard < 100000; ++guard) {
            const bool wasRunning = show.engine().phase() == TransitionEngine::Phase::Transition;
            show.engine().onStepTick();
            // Only the tick that turns a transition into a pause counts as a picture shown. At
            // that moment the visible screen must equal the composed one in every pixel, so no
            // part of the old picture may remain.
            if (wasRunning && show.engine().phase() == TransitionEngine::Phase::Pause) {
                EXPECT_TRUE(show.screen().image() == show.nextScreen().image());
                shown.push_back(show.pictureNumber());
            }
        }
        return shown;
    }

    QTemporaryDir dir;
    SaverSettings settings;
    RecordingTimer timer;
    RandomGenerator rng{3};
    int fatals = 0;
};
} // namespace

TEST_F(SaverSlideshowTest, PicturesFollowTheSelectionInAscendingOrder)
{
    // Position i of the string, counted from 1, stands for picture i. In "0x2a10 01" the ones are
    // at positions 5 and 9, which gives 5, 9 and then 5 again after the wrap.
    struct Case {
        QString selection;
        std::vector<int> expected;
    } cases[] = {
        {QStringLiteral("00101000000000000000"), {3, 5, 3, 5}},
        {QStringLiteral("00000001"), {8, 8, 8}},               // one selected, short string
        {QString(kPictureCount, QLatin1Char('0')), {1, 1, 1}}, // none: picture 1
        {QStringLiteral("000000000000000000001111"), {1, 1}},  // beyond 20 is not read
        {QStringLiteral("0x2a10 01"), {5, 9, 5}},              // only "1" selects a picture
        {QStringLiteral("x2 -"), {1, 1}},                      // nothing but "1" selects none
    };
    for (const Case& c : cases) {
        // Must be set before Make, and each case needs a new show so that the order starts from
        // the lowest selected picture again.
        settings.ShowPictures = c.selection;
        auto show = Make(320, 240);
        EXPECT_EQ(ShownPictures(*show, int(c.expected.size())), c.expected)
            << c.selection.toStdString();
    }
    std::vector<int> all;
    for (int n = 1; n <= kPictureCount; ++n)
        all.push_back(n);
    // One picture more than there are, so the expected list also covers the step from the last
    // picture back to 1.
    all.push_back(1);
    EXPECT_EQ(SaverSlideshow::NextPicture(QString(kPictureCount, QLatin1Char('1')), kPictureCount),
              1);
    settings.ShowPictures = QString(kPictureCount, QLatin1Char('1'));
    auto show = Make(160, 120);
    EXPECT_EQ(ShownPictures(*show, kPictureCount + 1), all);
    EXPECT_EQ(fatals, 0);
}

TEST_F(SaverSlideshowTest, PlacementOnTheScreen)
{
    struct Case {
        int w, h;
        bool random, stretch;
        Rect picture; // where the picture lies; the rest is black (left empty for random)
    } cases[] = {
        {1280, 1024, false, false, {0, 0, 1024, 768}},
        {1024, 768, true, false, {0, 0, 1024, 768}}, // no room: always at (0, 0)
        {1280, 1024, false, true, {0, 0, 1280, 1024}},
        {800, 600, false, true, {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        settings.RandomImagePosition = c.random;
        settings.StretchImagesToFit = c.stretch;
        auto show = Make(c.w, c.h);
        // Composes into nextScreen directly, without a transition, so the placement can be read at
        // once.
        show->PreparePicture(File(4));
        const Bitmap& out = show->nextScreen();
        // Right and bottom are exclusive, so the corners tested are the first and last pixels of
        // the picture. For an unstretched picture on 1280x1024 these are (0, 0) and (1023, 767),
        // while (1024, 0) and (0, 768) below must already be black.
        for (auto [x, y] : {std::pair{c.picture.left, c.picture.top},
                            {c.picture.right - 1, c.picture.bottom - 1}})
            EXPECT_TRUE(Near(out.pixel(x, y), PictureColour(4))) << c.w << " " << x << "," << y;
        // Skipped when the picture reaches the screen's edge, where a pixel at that column would
        // lie outside the image.
        if (c.picture.right < c.w) {
            EXPECT_EQ(out.pixel(c.picture.right, 0), qRgb(0, 0, 0));
        }
        if (c.picture.bottom < c.h) {
            EXPECT_EQ(out.pixel(0, c.picture.bottom), qRgb(0, 0, 0));
        }
    }
}

TEST_F(SaverSlideshowTest, RandomPositionKeepsThePictureWhollyOnTheScreen)
{
    settings.RandomImagePosition = true;
    settings.StretchImagesToFit = false;
    // The picture is 1024x768, which leaves 1100 - 1024 = 76 columns and 800 - 768 = 32 rows to
    // move in: left runs from 0 to 76 and top from 0 to 32, the bounds of the search below.
    auto show = Make(1100, 800);
    std::set<std::pair<int, int>> corners;
    for (int i = 0; i < 200; ++i) {
        show->PreparePicture(File(2));
        int left = -1, top = -1;
        // Scans row by row, so the first pixel of the picture's colour is its top left corner.
        // Both loops stop once it is found.
        for (int y = 0; y <= 32 && top < 0; ++y)
            for (int x = 0; x <= 76 && left < 0; ++x)
                if (Near(show->nextScreen().pixel(x, y), PictureColour(2)))
                    left = x, top = y;
        ASSERT_GE(left, 0);
        // With the top left corner known, the opposite corner at full picture size must also be on
        // the screen; a picture cut off at the right or bottom would fail here.
        ASSERT_TRUE(
            Near(show->nextScreen().pixel(left + kPictureWidth - 1, top + kPictureHeight - 1),
                 PictureColour(2)));
        corners.insert({left, top});
    }
    // There are 77 * 33 = 2541 possible corners, so 200 draws should give far more than 100
    // different ones. A fixed or barely varying position fails.
    EXPECT_GT(corners.size(), 100u);
}

// Images made ahead for one screen size serve the show only when the show starts at that size
// (the screen may change between the window's creation and its first activation).
TEST_F(SaverSlideshowTest, ImagesMadeAheadServeTheSizeTheShowStartsAt)
{
    struct Case {
        QSize prepared, started;
    };
    // The same size, a smaller one and a larger one than prepared: images kept from the wrong
    // preparation would show up in the size checks.
    for (const Case c : {Case{{320, 240}, {320, 240}}, Case{{640, 480}, {320, 240}},
                         Case{{200, 100}, {330, 250}}}) {
        SCOPED_TRACE(testing::Message()
                     << c.prepared.width() << "x" << c.prepared.height() << " -> "
                     << c.started.width() << "x" << c.started.height());
        SaverSlideshow show(
            settings, timer, rng, [this](int n) { return File(n); }, [this] { ++fatals; });
        show.PrepareImages(c.prepared.width(), c.prepared.height());
        show.Begin(c.started.width(), c.started.height());
        EXPECT_EQ(show.screen().image().size(), c.started);
        EXPECT_EQ(show.nextScreen().image().size(), c.started);
        // A show begins black, right into the last corner of the size it started at.
        EXPECT_EQ(show.screen().pixel(c.started.width() - 1, c.started.height() - 1),
                  qRgb(0, 0, 0));
        show.AdvanceSlideshow(); // the picture is decoded and scaled into the images taken
        EXPECT_EQ(fatals, 0);
        // Stretching is on from SetUp, so picture 1 must reach the last corner too.
        EXPECT_TRUE(Near(show.nextScreen().pixel(c.started.width() - 1, c.started.height() - 1),
                         PictureColour(1)));
    }
}

TEST_F(SaverSlideshowTest, AnUnreadablePictureEndsTheShowOnce)
{
    // Every picture number leads to a file that is never created, so the first advance already
    // fails.
    auto show = std::make_unique<SaverSlideshow>(
        settings, timer, rng, [this](int) { return dir.filePath(QStringLiteral("gone.jpg")); },
        [this] { ++fatals; });
    show->Begin(320, 240);
    show->AdvanceSlideshow();
    EXPECT_EQ(fatals, 1);
    // The failure also stops the cycle: the engine is halted and the timer is off, so no later
    // tick can report it a second time.
    EXPECT_EQ(show->engine().phase(), TransitionEngine::Phase::Halted);
    EXPECT_FALSE(timer.isActive());

    QFile garbage(dir.filePath(QStringLiteral("garbage.jpg")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("this is no picture");
    garbage.close();
    // The target has the pictures' own size, so the file's content and not a size mismatch causes
    // the exception.
    Bitmap target(kPictureWidth, kPictureHeight);
    EXPECT_THROW(DecodeJpegInto(garbage.fileName(), target), PictureError);
}

TEST_F(SaverSlideshowTest, AnActivationDuringATransitionStartsThePause)
{
    auto show = Make(320, 240);
    show->AdvanceSlideshow();
    show->engine().onStepTick();
    ASSERT_EQ(show->engine().phase(), TransitionEngine::Phase::Transition);
    // Abandons the running transition and forgets its picture: the number falls back to 0, so the
    // search for the next one starts from the beginning. Resize, by contrast, keeps the number.
    show->Reactivate();
    EXPECT_EQ(show->engine().phase(), TransitionEngine::Phase::Pause);
    EXPECT_EQ(show->pictureNumber(), 0);
    EXPECT_EQ(timer.interval(), 3000);
    show->engine().onStepTick(); // the pause ends: the lowest selected picture comes next
    EXPECT_EQ(show->engine().phase(), TransitionEngine::Phase::Transition);
    EXPECT_EQ(show->pictureNumber(), 1);
}

TEST_F(SaverSlideshowTest, TheFlagStandsStillInTransitionsAndWavesInPauses)
{
    // Eight frames of 200x116 side by side. Frame f, counted from 0, has red 20 * (f + 1), so
    // dividing a pixel's red by 20 gives the frame number from 1 to 8. BMP keeps these values
    // exact.
    QImage strip(1600, 116, QImage::Format_RGB888);
    for (int f = 0; f < 8; ++f)
        for (int y = 0; y < 116; ++y)
            for (int x = 0; x < 200; ++x)
                strip.setPixel(200 * f + x, y, qRgb(20 * (f + 1), 7, 9));
    const QString flagFile = dir.filePath(QStringLiteral("flags.bmp"));
    ASSERT_TRUE(strip.save(flagFile, "BMP"));
    settings.ShowFlag = true;
    settings.StretchImagesToFit = false;
    auto show = Make(1024, 768);
    show->flag().LoadFlagStrip(flagFile);
    const auto frameAt = [](const Bitmap& b, int x, int y) { return qRed(b.pixel(x, y)) / 20; };

    show->AdvanceSlideshow();
    // Columns 804..1003 and rows 618..733 hold frame 1 in the composed picture.
    EXPECT_EQ(frameAt(show->nextScreen(), 804, 618), 1);
    EXPECT_EQ(frameAt(show->nextScreen(), 1003, 733), 1);
    // Just outside the flag lies picture 1, whose red of about 10 divides to 0, so a flag drawn
    // one pixel off is noticed.
    EXPECT_NE(frameAt(show->nextScreen(), 803, 618), 1);
    EXPECT_NE(frameAt(show->nextScreen(), 1004, 618), 1);
    EXPECT_NE(frameAt(show->nextScreen(), 804, 734), 1);
    show->onFlagTick(); // during the transition nothing moves
    // Still 0 because no tick has drawn a frame; the frame 1 composed into the picture does not
    // count.
    EXPECT_EQ(show->flag().lastFrame(), 0);
    while (show->engine().phase() != TransitionEngine::Phase::Pause)
        show->engine().onStepTick();
    std::vector<int> frames;
    for (int i = 0; i < 10; ++i) {
        show->onFlagTick();
        frames.push_back(frameAt(show->screen(), 900, 700));
    }
    // The first tick draws frame 1 again, as composed, and after frame 8 the count returns to 1.
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 1, 2}));
    // The next pause goes on from the frame after the last one shown.
    show->engine().onStepTick();
    // The tick above ended the pause. Without it this loop would find the engine still pausing and
    // stop at once.
    while (show->engine().phase() != TransitionEngine::Phase::Pause)
        show->engine().onStepTick();
    show->onFlagTick();
    EXPECT_EQ(frameAt(show->screen(), 900, 700), 3);

    // The running show notices the changed setting: the tick leaves the last frame at 3 instead of
    // moving to 4.
    settings.ShowFlag = false;
    show->onFlagTick();
    EXPECT_EQ(show->flag().lastFrame(), 3);
    EXPECT_THROW(show->flag().LoadFlagStrip(dir.filePath(QStringLiteral("none.bmp"))),
                 PictureError);
}

// The window grows or shrinks in the middle of a transition: the picture being shown is
// composed anew at the new size, exactly as a show of that size composes it, and the cycle
// goes on from the pause at the new size.
TEST_F(SaverSlideshowTest, AResizeComposesThePictureAnewAndTheCycleGoesOn)
{
    for (const bool stretch : {true, false}) {
        SCOPED_TRACE(stretch);
        settings.StretchImagesToFit = stretch;
        auto show = Make(320, 240);
        show->AdvanceSlideshow();
        show->engine().onStepTick();
        ASSERT_EQ(show->engine().phase(), TransitionEngine::Phase::Transition);
        ASSERT_EQ(show->pictureNumber(), 1);

        show->Resize(1100, 300);
        EXPECT_EQ(show->engine().phase(), TransitionEngine::Phase::Pause);
        EXPECT_EQ(show->pictureNumber(), 1);
        // A fresh show of the new size serves as the model, so the resized screen is compared
        // pixel by pixel with what that size normally gives, stretched or not.
        auto reference = Make(1100, 300);
        reference->PreparePicture(File(1));
        ASSERT_EQ(show->screen().image().size(), QSize(1100, 300));
        EXPECT_TRUE(show->screen().image() == reference->nextScreen().image());

        // The cycle continues with picture 2, so the resize neither repeats picture 1 nor skips
        // one.
        EXPECT_EQ(ShownPictures(*show, 1), std::vector<int>{2});
        EXPECT_EQ(show->screen().image().size(), QSize(1100, 300));
        EXPECT_EQ(fatals, 0);
    }
}
