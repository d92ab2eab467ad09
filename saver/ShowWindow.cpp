#include "saver/ShowWindow.h"

#include "common/TempDir.h"
#include "common/TempFileNames.h"
#include "platform/x11/ForeignWindow.h"
#include "platform/x11/InputGrab.h"
#include "platform/password/PasswordService.h"
#include "platform/x11/SaverMessages.h"
#include "platform/store/UserStore.h"
#include "saver/Media.h"
#include "saver/Music.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>
#include <QWindow>
#include <cstdlib>

namespace {
// More rectangles than this in one tick are repainted as their bounding rectangle.
constexpr size_t kMaxDamageRects = 64;
} // namespace

namespace {
Qt::WindowFlags FlagsFor(ShowWindow::Kind kind)
{
    if (kind == ShowWindow::Kind::Embedded)
        return Qt::Window | Qt::FramelessWindowHint;
    return Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
           Qt::X11BypassWindowManagerHint;
}
} // namespace

ShowWindow::ShowWindow(SaverSettings& settings, Kind kind, UserStore* store, unsigned long hostWindow,
             QWidget* parent)
    : QWidget(parent, FlagsFor(kind)), settings_(settings), kind_(kind), store_(store),
      hostWindowId_(hostWindow),
      Timer1(250, [this] { Timer1Timer(); }),
      slideshow_(settings, Timer1, rng_, &PictureFileName, [this] { EndProgram(); }),
      music_(std::make_unique<Music>())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setCursor(Qt::BlankCursor);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setWindowTitle(QStringLiteral("Halverin"));
    // FormCreate: both timers run from creation; their ticks find nothing to do until the
    // first activation starts the picture cycle.
    // An embedded show becomes a child of the daemon's window before it is first shown.
    if (kind_ == Kind::Embedded && hostWindowId_ != 0) {
        const std::optional<QSize> hostSize = ForeignWindowSize(hostWindowId_);
        if (hostSize)
            hostWindow_.reset(QWindow::fromWinId(WId(hostWindowId_)));
        if (hostWindow_) {
            winId();
            windowHandle()->setParent(hostWindow_.get());
            resize(*hostSize);
        }
    }
    flagTimer.setInterval(150);
    connect(&flagTimer, &QTimer::timeout, this, [this] { flagTimerTimer(); });
    Timer1.start();
}

ShowWindow::~ShowWindow()
{
    // The daemon's window owns ours as a child: give ours up before the host goes.
    if (hostWindow_)
        destroy();
    slideshow_.engine.Halt();
    if (!closed_)
        music_->StopMusic();
    ShowCursor();
}

bool ShowWindow::event(QEvent* e)
{
    if (e->type() == QEvent::WindowDeactivate)
        deactivatedSinceActivation_ = true;
    // A later activation: the form became the active window again after another one.
    if (e->type() == QEvent::WindowActivate && !FirstActivation_ && deactivatedSinceActivation_ &&
        !closed_) {
        deactivatedSinceActivation_ = false;
        FormActivate();
    }
    return QWidget::event(e);
}

void ShowWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (FirstActivation_)
        QTimer::singleShot(0, this, [this] {
            if (FirstActivation_ && !closed_)
                FormActivate();
        });
}

void ShowWindow::FormActivate()
{
    slideshow_.engine.TransitionRunning = false;
    try {
        UnpackMedia();
    } catch (const std::exception&) {
        EndProgram(); // UnpackMedia has deleted what it wrote
        return;
    }
    if (!FirstActivation_) {
        slideshow_.Reactivate();
        return;
    }
    slideshow_.PictureNumber = 0;
    FirstActivation();
}

void ShowWindow::FirstActivation()
{
    FirstActivation_ = false;
    const QRect geometry = ShowGeometry();
    setGeometry(geometry);
    const int w = qRound(geometry.width() * pixelRatio_);
    const int h = qRound(geometry.height() * pixelRatio_);
    slideshow_.Begin(w, h); // Image1 black, copypic sized, cycle reset
    slideshow_.Image1.setDamageTracking(true);
    update();
    MouseAnchorX = MouseAnchorY = -1;
    if (kind_ == Kind::Embedded)
        show();
    if (kind_ != Kind::Embedded) {
        raise();
        HideCursor();
        CoverOtherScreens();
        show();
        activateWindow();
        Grab();
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            messages_ = std::make_unique<SaverMessageFilter>(winId(), [this](long number) {
                if (number == kSaverMessageClose)
                    requestClose();
            });
    }
    rng_.seedFromClock();
    if (settings_.StretchImagesToFit)
        settings_.RandomImagePosition = false;
    slideshow_.PictureWidth = 1024;
    slideshow_.PictureHeight = 768;
    slideshow_.engine.TransitionRunning = false;
    slideshow_.engine.StepCode = 0;
    if (settings_.ShowFlag) {
        try {
            slideshow_.flag.LoadFlagStrip(FlagsFileName());
        } catch (const std::exception&) {
            EndProgram();
            return;
        }
        flagTimer.start(); // with the flag off nothing needs to wake every 150 ms
    }
    if (w < slideshow_.PictureWidth || h < slideshow_.PictureHeight) {
        settings_.StretchImagesToFit = true;
        settings_.RandomImagePosition = false;
    }
    if (settings_.PlayMusic) {
        try {
            music_->StartMusic(settings_.MusicDir, TempDir());
        } catch (const std::exception&) {
            // The show goes on silent.
        }
    }
    slideshow_.AdvanceSlideshow();
    ShowDamage();
}

void ShowWindow::Timer1Timer()
{
    slideshow_.engine.Timer1Timer();
    ShowDamage();
}

void ShowWindow::flagTimerTimer()
{
    slideshow_.flagTimerTimer();
    ShowDamage();
}

void ShowWindow::ShowDamage()
{
    const std::vector<QRect> damage = slideshow_.Image1.takeDamage();
    if (damage.empty())
        return;
    const auto toWidget = [this](const QRect& r) {
        if (pixelRatio_ == 1.0)
            return r;
        return QRectF(r.x() / pixelRatio_, r.y() / pixelRatio_, r.width() / pixelRatio_,
                      r.height() / pixelRatio_)
            .toAlignedRect();
    };
    if (damage.size() > kMaxDamageRects) {
        QRect bounds;
        for (const QRect& r : damage)
            bounds |= r;
        update(toWidget(bounds));
        return;
    }
    QRegion region;
    for (const QRect& r : damage)
        region += toWidget(r);
    update(region);
}

void ShowWindow::paintEvent(QPaintEvent* e)
{
    QPainter painter(this);
    const QImage& image = slideshow_.Image1.image();
    if (image.isNull()) {
        painter.fillRect(e->rect(), Qt::black);
        return;
    }
    for (const QRect& r : e->region()) {
        const QRectF source(r.x() * pixelRatio_, r.y() * pixelRatio_, r.width() * pixelRatio_,
                            r.height() * pixelRatio_);
        painter.drawImage(QRectF(r), image, source);
    }
}

void ShowWindow::keyPressEvent(QKeyEvent* e)
{
    if (kind_ == Kind::Embedded)
        return;
    if (e->key() == Qt::Key_Right) {
        music_->SkipSong();
        e->accept();
        return;
    }
    requestClose();
}

void ShowWindow::mousePressEvent(QMouseEvent*)
{
    if (kind_ != Kind::Embedded)
        requestClose();
}

void ShowWindow::mouseMoveEvent(QMouseEvent* e)
{
    if (kind_ == Kind::Embedded)
        return;
    const QPoint p = e->position().toPoint();
    FormMouseMove(p.x(), p.y());
}

void ShowWindow::FormMouseMove(int x, int y)
{
    if (IgnoreMouseMoves > 0) {
        --IgnoreMouseMoves;
        return;
    }
    if (MouseAnchorX == -1 && MouseAnchorY == -1) {
        MouseAnchorX = x;
        MouseAnchorY = y;
        return;
    }
    if (std::abs(x - MouseAnchorX) > 2 && std::abs(y - MouseAnchorY) > 2) {
        MouseAnchorX = x;
        MouseAnchorY = y;
        requestClose();
    }
}

void ShowWindow::requestClose()
{
    if (closed_)
        return;
    if (kind_ != Kind::RealShow) {
        music_->StopMusic();
        DeleteMediaFiles();
        close();
        return;
    }
    IgnoreMouseMoves = 5;
    if (ShowMayEnd())
        close();
}

bool ShowWindow::ShowMayEnd()
{
    if (!store_ || !store_->KeyExists(kDesktopKey))
        return true;
    ShowCursor();
    Ungrab();
    bool ends = true;
    try {
        UserStoreKey desktop = store_->OpenKey(kDesktopKey, false);
        if (desktop.ReadInteger(kUsePasswordValue) != 0)
            ends = VerifyScreenSavePassword(this, *store_);
    } catch (const std::exception&) {
        ends = true; // no usable switch: the show ends without a check
    }
    if (!ends) {
        HideCursor();
        activateWindow();
        Grab();
    }
    return ends;
}

void ShowWindow::closeEvent(QCloseEvent* e)
{
    FormClose();
    e->accept();
}

void ShowWindow::FormClose()
{
    if (closed_)
        return;
    closed_ = true;
    slideshow_.engine.Halt();
    Timer1.stop();
    flagTimer.stop();
    Ungrab();
    music_->StopMusic();
    DeleteMediaFiles();
    ShowCursor();
    covers_.clear();
}

void ShowWindow::EndProgram()
{
    // A picture, the flag strip or the media could not be had: the show ends without a
    // message, and so does the program (a test show takes the setup dialog with it).
    FormClose();
    hide();
    QCoreApplication::exit(0);
}

void ShowWindow::CoverOtherScreens()
{
    covers_.clear();
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen == primary)
            continue;
        auto cover = std::make_unique<QWidget>(nullptr, windowFlags());
        cover->setAttribute(Qt::WA_DeleteOnClose, false);
        cover->setCursor(Qt::BlankCursor);
        QPalette black = cover->palette();
        black.setColor(QPalette::Window, Qt::black);
        cover->setPalette(black);
        cover->setAutoFillBackground(true);
        cover->setGeometry(screen->geometry());
        cover->show();
        covers_.push_back(std::move(cover));
    }
}

QRect ShowWindow::ShowGeometry()
{
    if (hostWindow_) {
        pixelRatio_ = 1.0; // the daemon's window is measured in device pixels
        return QRect(QPoint(0, 0), ForeignWindowSize(hostWindowId_).value_or(size()));
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    pixelRatio_ = screen ? screen->devicePixelRatio() : 1.0;
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

void ShowWindow::Grab() { GrabInputWhenMapped(this, true); }

void ShowWindow::Ungrab() { ReleaseInput(this); }

void ShowWindow::HideCursor()
{
    if (!cursorHidden_) {
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);
        cursorHidden_ = true;
    }
}

void ShowWindow::ShowCursor()
{
    if (cursorHidden_) {
        QGuiApplication::restoreOverrideCursor();
        cursorHidden_ = false;
    }
}
