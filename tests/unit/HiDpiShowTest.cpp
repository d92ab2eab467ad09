// The flag and a photograph's caption on a monitor of device pixel ratio 2: the same logical
// screen as at ratio 1, so each must cover four times the device pixels (not stay at its
// device size and look half as big), and the flag's pixels are repeated, not smeared. Both the
// show's own window and a monitor's slideshow (AllMonitors) are looked at, each in a process of
// its own whose offscreen screen has the device size (the ratio is fixed at the start).
#include "ChildMode.h"
#include "ScopedEnvironment.h"
#include "photos/PhotoFolders.h"
#include "platform/password/PasswordService.h"
#include "platform/store/UserStore.h"
#include "saver/Media.h"
#include "saver/MonitorShow.h"
#include "saver/ShowWindow.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

// The child runs before the embedded media register themselves.
static void RegisterBuiltInMedia() { Q_INIT_RESOURCE(halverin_saver_media); }

namespace {

const QRgb kPhotoColour = qRgb(0, 160, 0); // found neither in the flag nor in a caption

bool IsPhoto(QRgb pixel)
{
    return std::abs(qRed(pixel) - qRed(kPhotoColour)) < 8 &&
           std::abs(qGreen(pixel) - qGreen(kPhotoColour)) < 8 &&
           std::abs(qBlue(pixel) - qBlue(kPhotoColour)) < 8;
}

// What covers a screen filled by the photograph: the flag stands in the lower right quarter,
// the caption in the lower left one.
struct Coverage {
    long flag = 0;
    long caption = 0;
    long elsewhere = 0;
    double flagBlocksUniform = 0; // the share of the flag's 2 x 2 blocks of one colour
    QSize size;
};

Coverage Measure(const QImage& shown)
{
    const QImage image = shown.convertToFormat(QImage::Format_RGB32);
    Coverage c;
    c.size = image.size();
    const int w = image.width(), h = image.height();
    QRect flagBox;
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (IsPhoto(row[x]))
                continue;
            if (y < h / 2)
                ++c.elsewhere;
            else if (x < w / 2)
                ++c.caption;
            else {
                ++c.flag;
                flagBox |= QRect(x, y, 1, 1);
            }
        }
    }
    long blocks = 0, uniform = 0;
    for (int y = flagBox.top(); y + 1 <= flagBox.bottom(); y += 2)
        for (int x = flagBox.left(); x + 1 <= flagBox.right(); x += 2) {
            const QRgb p = image.pixel(x, y);
            ++blocks;
            uniform += image.pixel(x + 1, y) == p && image.pixel(x, y + 1) == p &&
                       image.pixel(x + 1, y + 1) == p;
        }
    c.flagBlocksUniform = blocks ? double(uniform) / double(blocks) : 0;
    return c;
}

SaverSettings PhotoShowSettings(const QString& photos)
{
    SaverSettings settings;
    settings.PlayMusic = false;
    settings.ShowFlag = true;
    settings.WaitBetweenFrames = 60;
    settings.TransEffects = QString(30, QLatin1Char('1'));
    settings.ShowPictures = QString(kPictureCount, QLatin1Char('1'));
    settings.PhotoSource = kUserPhotographs;
    settings.PhotoFolders = JoinPhotoFolders({photos});
    settings.PhotoFit = kFitFill;
    settings.PhotoCaptions = true;
    return settings;
}

// Waits until the first photograph is fully revealed (its pause has begun), then prints what
// covers it as seen on the window: "WIDTHxHEIGHT flag caption elsewhere uniform".
bool PrintCoverage(QWidget& window, const SaverSlideshow& slideshow)
{
    const bool revealed = QTest::qWaitFor(
        [&] {
            return slideshow.pictureNumber() == SaverSlideshow::kPhotographNumber &&
                   slideshow.engine().phase() == TransitionEngine::Phase::Pause;
        },
        60000);
    if (!revealed) {
        std::fprintf(stderr, "picture %d, phase %d, photographs %d\n", slideshow.pictureNumber(),
                     int(slideshow.engine().phase()), slideshow.photographsShown());
        return false;
    }
    const Coverage c = Measure(window.grab().toImage());
    std::printf("%dx%d %ld %ld %ld %.4f\n", c.size.width(), c.size.height(), c.flag, c.caption,
                c.elsewhere, c.flagBlocksUniform);
    return true;
}

// The child: HIDPI_SHOW says which window, HIDPI_PHOTOS holds the photograph.
int ShowAtRatio()
{
    int argc = 1;
    char name[] = "unit_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    RegisterBuiltInMedia();
    SaverSettings settings = PhotoShowSettings(qEnvironmentVariable("HIDPI_PHOTOS"));
    if (qEnvironmentVariable("HIDPI_SHOW") == QLatin1String("window")) {
        QTemporaryDir storeDir;
        UserStore store(storeDir.path() + QStringLiteral("/user.reg"));
        StoreScreenSavePassword(store, QStringLiteral("pw"), true);
        ShowWindow window(settings, ShowWindow::Kind::RealShow, &store);
        window.show();
        const bool printed = PrintCoverage(window, window.slideshow());
        window.close();
        return printed ? 0 : 1;
    }
    UnpackMedia();
    bool failed = false;
    const ShowCover::Input input{[](int) {}, [] {}, [](QPointF, double) {}};
    MonitorShow monitor(settings, Qt::Window | Qt::FramelessWindowHint, input,
                        [&failed] { failed = true; });
    QScreen* screen = QGuiApplication::primaryScreen();
    monitor.place(screen->geometry(), screen->devicePixelRatio());
    monitor.show();
    monitor.start();
    const bool printed = !failed && PrintCoverage(monitor, monitor.slideshow());
    monitor.halt();
    DeleteMediaFiles();
    return printed ? 0 : 1;
}

const bool showAtRatioRegistered = RegisterChildMode("show-at-ratio", ShowAtRatio);

struct ChildRun {
    QSize size;
    long flag = 0, caption = 0, elsewhere = 0;
    double flagBlocksUniform = 0;
};

class HiDpiShow : public ::testing::Test {
protected:
    HiDpiShow()
    {
        QImage photo(320, 180, QImage::Format_RGB32);
        photo.fill(kPhotoColour);
        photo.save(photos_.filePath(QStringLiteral("garden.png")));
    }

    // The show on one offscreen screen of this many device pixels, at this scale factor.
    ChildRun Run(const char* show, QSize devicePixels, const char* scale)
    {
        const QString config = work_.filePath(QStringLiteral("screens.json"));
        QFile file(config);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("{\"screens\": [{\"name\": \"hidpi\", \"x\": 0, \"y\": 0, "
                                  "\"width\": %1, \"height\": %2}]}")
                       .arg(devicePixels.width())
                       .arg(devicePixels.height())
                       .toUtf8());
        file.close();
        QTemporaryDir runtime, cache;
        QProcess child;
        StartChildMode(child, "show-at-ratio",
                       {{QStringLiteral("QT_QPA_PLATFORM"), "offscreen:configfile=" + config},
                        {QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale)},
                        {QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()},
                        {QStringLiteral("XDG_CACHE_HOME"), cache.path()},
                        {QStringLiteral("HIDPI_PHOTOS"), photos_.path()},
                        {QStringLiteral("HIDPI_SHOW"), QString::fromLatin1(show)}});
        ChildRun run;
        if (!child.waitForFinished(90000) || child.exitCode() != 0) {
            ADD_FAILURE() << show << " at " << scale << ": no photograph shown; "
                          << child.readAllStandardError().toStdString();
            return run;
        }
        int w = 0, h = 0;
        const QByteArray out = child.readAllStandardOutput();
        if (std::sscanf(out.constData(), "%dx%d %ld %ld %ld %lf", &w, &h, &run.flag, &run.caption,
                        &run.elsewhere, &run.flagBlocksUniform) != 6)
            ADD_FAILURE() << "unreadable: " << out.toStdString();
        run.size = QSize(w, h);
        return run;
    }

    QTemporaryDir photos_, work_;
};

} // namespace

TEST_F(HiDpiShow, FlagAndCaptionKeepTheirLogicalSizeAtHigherRatios)
{
    // The same logical screen, 1920 x 1080, at each ratio: each covers ratio^2 the pixels. At
    // a whole ratio the flag's pixels are repeated, as sharp as the strip has them, not smeared.
    const struct {
        const char* scale;
        QSize devicePixels;
        double area;
        bool whole;
    } ratios[] = {{"2", {3840, 2160}, 4.0, true}, {"1.5", {2880, 1620}, 2.25, false}};
    for (const char* show : {"window", "monitor"}) {
        SCOPED_TRACE(show);
        const ChildRun one = Run(show, {1920, 1080}, "1");
        ASSERT_EQ(one.size, QSize(1920, 1080));
        EXPECT_EQ(one.elsewhere, 0) << "the photograph fills the upper half";
        EXPECT_NEAR(double(one.flag), 200.0 * 116.0, 200.0) << "the flag at ratio 1";
        ASSERT_GT(one.caption, 500) << "a caption at ratio 1";
        for (const auto& ratio : ratios) {
            SCOPED_TRACE(ratio.scale);
            const ChildRun run = Run(show, ratio.devicePixels, ratio.scale);
            ASSERT_EQ(run.size, ratio.devicePixels) << "the window in device pixels";
            EXPECT_EQ(run.elsewhere, 0);
            EXPECT_NEAR(double(run.flag) / double(one.flag), ratio.area, 0.05 * ratio.area)
                << "device pixels of the flag";
            EXPECT_NEAR(double(run.caption) / double(one.caption), ratio.area, 0.2 * ratio.area)
                << "device pixels of the caption";
            if (ratio.whole) {
                EXPECT_GE(run.flagBlocksUniform, 0.99) << "each flag pixel repeated 2 x 2";
            }
        }
    }
}
