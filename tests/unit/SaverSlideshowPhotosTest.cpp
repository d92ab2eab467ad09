// The show with the user's photographs: dealt as a deck, framed as set, broken and hidden files
// never shown, a file that vanishes passed over, the built-in pictures when nothing is found.
#include "EngineHarness.h"
#include "ScopedEnvironment.h"
#include "photos/PhotoFolders.h"
#include "photos/PhotoLibrary.h"
#include "saver/SaverSlideshow.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

bool Near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 8 && std::abs(qGreen(a) - qGreen(b)) < 8 &&
           std::abs(qBlue(a) - qBlue(b)) < 8;
}

class SaverSlideshowPhotos : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.WaitBetweenFrames = 0;
        settings.TransEffects = QStringLiteral("1111111");
        settings.ShowPictures = QString(kPictureCount, QLatin1Char('1'));
        settings.StretchImagesToFit = true;
        settings.PhotoSource = kUserPhotographs;
        settings.PhotoFolders = JoinPhotoFolders({photos.path()});
        settings.PhotoSubfolders = true;
        settings.PhotoFit = kFitWhole;
        settings.PhotoBackdrop = false;
    }

    // A flat-colour photograph of the size, in the format the name's suffix says.
    std::string Photo(const QString& name, QRgb colour, int w = 160, int h = 120)
    {
        const QString path = photos.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(colour);
        EXPECT_TRUE(img.save(path, nullptr, 95)) << name.toStdString();
        return QFileInfo(path).fileName().toStdString();
    }

    // A built-in picture n: a flat colour that encodes n.
    QString BuiltIn(int n)
    {
        const QString path = builtIns.filePath(QStringLiteral("p%1.jpg").arg(n));
        if (!QFile::exists(path)) {
            QImage img(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
            img.fill(qRgb(10 * n, 255 - 10 * n, 128));
            img.save(path, "JPG", 95);
        }
        return path;
    }

    // The show, its photographs indexed beforehand as by an earlier show: the first card is
    // dealt from the index, however slowly a loaded machine walks the folders (a cold start
    // whose walk is slower than the first card's wait begins with a built-in picture).
    std::unique_ptr<SaverSlideshow> Make(int w, int h)
    {
        if (settings.PhotoSource != kBuiltInPictures) {
            PhotoLibrary earlier(SplitPhotoFolders(settings.PhotoFolders), settings.PhotoSubfolders,
                                 {});
            earlier.Start();
            EXPECT_TRUE(QTest::qWaitFor([&] { return earlier.Finished(); }, 60000));
        }
        auto show = std::make_unique<SaverSlideshow>(
            settings, timer, rng, [this](int n) { return BuiltIn(n); }, [this] { ++fatals; });
        show->Begin(w, h);
        return show;
    }

    // Runs the cycle until n pictures are fully shown: for each, the photograph's path, or
    // "#n" for built-in picture n. `between` runs after each picture.
    std::vector<std::string> Shown(SaverSlideshow& show, int n,
                                   const std::function<void(int)>& between = {})
    {
        std::vector<std::string> shown;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        show.AdvanceSlideshow();
        while (int(shown.size()) < n && std::chrono::steady_clock::now() < deadline) {
            const bool wasRunning = show.engine().phase() == TransitionEngine::Phase::Transition;
            show.engine().onStepTick();
            if (show.engine().phase() == TransitionEngine::Phase::Pause && !wasRunning)
                QThread::msleep(1); // waiting for the helper thread
            if (wasRunning && show.engine().phase() == TransitionEngine::Phase::Pause) {
                EXPECT_TRUE(show.screen().image() == show.nextScreen().image());
                shown.push_back(show.pictureNumber() == SaverSlideshow::kPhotographNumber
                                    ? QFileInfo(show.photographPath()).fileName().toStdString()
                                    : "#" + std::to_string(show.pictureNumber()));
                if (between)
                    between(int(shown.size()));
            }
        }
        EXPECT_EQ(int(shown.size()), n) << "the show stalled";
        return shown;
    }

    QTemporaryDir photos, builtIns, cache;
    ScopedEnv cacheHome{"XDG_CACHE_HOME", cache.path().toUtf8()};
    SaverSettings settings;
    RecordingTimer timer;
    RandomGenerator rng{5};
    int fatals = 0;
};

} // namespace

TEST_F(SaverSlideshowPhotos, EveryPhotographOnceARoundNeverHiddenOrBrokenOnes)
{
    const std::set<std::string> good{
        Photo("a.jpg", qRgb(200, 30, 30)), Photo("b.png", qRgb(30, 200, 30)),
        Photo("sub/c.bmp", qRgb(30, 30, 200)), Photo("d.webp", qRgb(200, 200, 30)),
        Photo("e.tif", qRgb(30, 200, 200))};
    Photo(".hidden.png", qRgb(255, 255, 255));
    Photo(".private/f.png", qRgb(255, 255, 255));
    QFile broken(photos.filePath("broken.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(64, 'x'));
    broken.close();

    auto show = Make(320, 180);
    const std::vector<std::string> shown = Shown(*show, 15);
    for (int round = 0; round < 3; ++round) {
        const std::set<std::string> dealt(shown.begin() + 5 * round, shown.begin() + 5 * round + 5);
        EXPECT_EQ(dealt, good) << "round " << round;
    }
    EXPECT_EQ(fatals, 0);
}

// Fit: the whole photograph centred with black margins, or the screen filled and cropped; a
// portrait photograph on a landscape screen and a landscape one on a portrait screen.
TEST_F(SaverSlideshowPhotos, FramedAsSetOnScreensOfEveryShape)
{
    struct Case {
        const char* name;
        qint32 fit;
        int photoW, photoH, screenW, screenH;
        QRect photoArea; // where the photograph must be, the rest black
    } cases[] = {
        {"portrait whole on landscape", kFitWhole, 90, 160, 320, 180, QRect(109, 0, 102, 180)},
        {"landscape whole on portrait", kFitWhole, 160, 90, 180, 320, QRect(0, 109, 180, 102)},
        {"portrait fill on landscape", kFitFill, 90, 160, 320, 180, QRect(0, 0, 320, 180)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(photos.path()).removeRecursively();
        QDir().mkpath(photos.path());
        QDir(cache.path()).removeRecursively();
        settings.PhotoFit = c.fit;
        const QRgb colour = qRgb(220, 120, 40);
        Photo("only.png", colour, c.photoW, c.photoH);
        auto show = Make(c.screenW, c.screenH);
        Shown(*show, 1);
        const QImage& screen = show->screen().image();
        const QRect inner = c.photoArea.adjusted(2, 2, -2, -2);
        for (int y = 0; y < c.screenH; y += 3)
            for (int x = 0; x < c.screenW; x += 3) {
                const QRgb want = c.photoArea.contains(x, y) ? colour : qRgb(0, 0, 0);
                if (inner.contains(x, y) || !c.photoArea.adjusted(-2, -2, 2, 2).contains(x, y)) {
                    ASSERT_TRUE(Near(screen.pixel(x, y), want))
                        << x << "," << y << " " << std::hex << screen.pixel(x, y);
                }
            }
    }
}

TEST_F(SaverSlideshowPhotos, BothSourcesShareOneDeck)
{
    settings.PhotoSource = kBothSources;
    settings.ShowPictures = QStringLiteral("01100000000000000000");
    const std::set<std::string> cards{Photo("a.png", qRgb(200, 30, 30)),
                                      Photo("b.png", qRgb(30, 200, 30)), "#2", "#3"};
    auto show = Make(320, 180);
    const std::vector<std::string> shown = Shown(*show, 8);
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.begin() + 4), cards);
    EXPECT_EQ(std::set<std::string>(shown.begin() + 4, shown.end()), cards);
}

TEST_F(SaverSlideshowPhotos, NothingFoundShowsTheBuiltInPictures)
{
    settings.ShowPictures = QStringLiteral("00101");
    auto show = Make(1024, 768);
    EXPECT_EQ(Shown(*show, 4), (std::vector<std::string>{"#3", "#5", "#3", "#5"}));
    EXPECT_EQ(fatals, 0);
}

// Files removed while the show runs are passed over; the show goes on with what is left.
TEST_F(SaverSlideshowPhotos, FilesThatVanishArePassedOver)
{
    std::vector<std::string> all;
    for (int i = 0; i < 6; ++i)
        all.push_back(Photo(QStringLiteral("p%1.png").arg(i), qRgb(40 * i, 100, 200 - 30 * i)));
    auto show = Make(320, 180);
    std::set<std::string> removed;
    const std::vector<std::string> shown = Shown(*show, 10, [&](int count) {
        if (count != 1)
            return;
        for (const std::string& name : all)
            if (name != QFileInfo(show->photographPath()).fileName().toStdString() &&
                removed.size() < 4) {
                QFile::remove(photos.filePath(QString::fromStdString(name)));
                removed.insert(name);
            }
    });
    // At most the one made ready before the removal may still come; then only what is left.
    int removedShown = 0;
    for (size_t i = 1; i < shown.size(); ++i)
        removedShown += removed.count(shown[i]) ? 1 : 0;
    EXPECT_LE(removedShown, 1);
    EXPECT_EQ(fatals, 0);
}
