#include "saver/ShowWindow.h"

#include "common/TempDir.h"
#include "common/TempFileNames.h"
#include "platform/session/WindowSystem.h"
#include "platform/x11/DesktopHeads.h"
#include "platform/x11/ForeignWindow.h"
#include "platform/x11/InputGrab.h"
#include "platform/x11/SaverMessages.h"
#include "platform/x11/WindowPixels.h"
#include "platform/x11/WindowWatch.h"
#include "saver/Media.h"
#include "saver/MonitorShow.h"
#include "saver/Music.h"
#include "saver/ShowCover.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>
#include <cstdlib>

namespace {
ShowEndPolicy::Rules RulesFor(ShowWindow::Kind kind)
{
    switch (kind) {
    case ShowWindow::Kind::RealShow:
        // Without a hold on the input (Wayland) a password would guard nothing: the session's
        // own locker does that.
        return {true, ProgramsHoldInput()};
    case ShowWindow::Kind::TestShow:
        return {true, false};
    case ShowWindow::Kind::Embedded:
        break;
    }
    return {false, false};
}

Qt::WindowFlags FlagsFor(ShowWindow::Kind kind)
{
    if (kind == ShowWindow::Kind::Embedded || CompositorPlacesWindows())
        return Qt::Window | Qt::FramelessWindowHint;
    return Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
           Qt::X11BypassWindowManagerHint;
}
} // namespace

ShowWindow::ShowWindow(SaverSettings& settings, Kind kind, UserStore* store,
                       unsigned long hostWindow, QWidget* parent)
    : ScreenCanvas(parent, FlagsFor(kind)), settings_(settings), kind_(kind),
      hostWindowId_(hostWindow), stepTimer_(250, [this] { onStepTick(); }),
      slideshow_(settings, stepTimer_, rng_, &PictureFileName, [this] { endProgram(); }),
      endPolicy_(*this, RulesFor(kind)), passwordGate_(store), music_(std::make_unique<Music>()),
      activations_(this, [this] {
          if (!closed_)
              onActivated();
      })
{
    setMouseTracking(true);
    setCursor(Qt::BlankCursor);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setWindowTitle(QStringLiteral("Halverin"));
    // An embedded show becomes a child of the daemon's window before it is first shown.
    if (kind_ == Kind::Embedded && hostWindowId_ != 0) {
        const std::optional<QSize> hostSize = ForeignWindowSize(hostWindowId_);
        if (hostSize)
            hostWindow_.reset(QWindow::fromWinId(WId(hostWindowId_)));
        if (hostWindow_) {
            winId();
            windowHandle()->setParent(hostWindow_.get());
        }
    }
    // The window has the show's size before it is first shown (no second backing store
    // after a resize), and the images of that size are made while the window is created.
    const QRect geometry = ShowGeometry();
    setGeometry(geometry);
    // On X11 the screen's pixels live in memory the X server reads itself.
    if (CurrentWindowSystem() == WindowSystem::X11 && putPixelsDirectly())
        slideshow_.SetScreenImageMaker(&MakeShareableImage);
    const QSize pixels = DevicePixels(geometry);
    slideshow_.PrepareImages(pixels.width(), pixels.height());
    // The step timer runs from creation; its ticks find nothing to do until the first
    // activation starts the picture cycle. The flag timer starts with the show, and only with
    // the flag: without it a pause wakes nothing.
    flagTimer_.setParent(this);
    flagTimer_.setObjectName(QStringLiteral("flagTimer"));
    flagTimer_.setInterval(150);
    connect(&flagTimer_, &QTimer::timeout, this, [this] { onFlagTick(); });
    stepTimer_.start();
}

ShowWindow::~ShowWindow()
{
    watch_.reset();
    // The daemon's window owns ours as a child: give ours up before the host goes.
    if (hostWindow_)
        destroy();
    slideshow_.engine().Halt();
    if (!closed_)
        music_->StopMusic();
    showCursor();
}

void ShowWindow::onActivated()
{
    if (started_) {
        // The slideshow first reads whether a transition was cut short (the password dialog
        // came up in the middle of one): it then starts the pause, so the cycle goes on.
        slideshow_.Reactivate();
        for (const auto& monitor : monitors_)
            monitor->reactivate();
    }
    try {
        UnpackMedia(); // every activation writes the media anew
    } catch (const std::exception&) {
        endProgram(); // UnpackMedia has deleted what it wrote
        return;
    }
    if (!started_)
        startShow();
}

void ShowWindow::startShow()
{
    started_ = true;
    const QRect geometry = ShowGeometry();
    setGeometry(geometry);
    const QSize pixels = DevicePixels(geometry);
    const int w = pixels.width(), h = pixels.height();
    slideshow_.SetPixelRatio(pixelRatio());
    slideshow_.Begin(w, h); // the screen black, the next screen sized, the cycle reset
    ShowSlideshowScreen();
    if (kind_ == Kind::Embedded)
        show();
    if (kind_ != Kind::Embedded) {
        raise();
        hideCursor();
        CoverOtherScreens();
        showOver(this, QGuiApplication::primaryScreen());
        activateWindow();
        grabInput();
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            messages_ = std::make_unique<SaverMessageFilter>(winId(), [this](long number) {
                if (number == kSaverMessageClose)
                    endPolicy_.closeRequested();
            });
            watch_ = std::make_unique<WindowWatch>(
                this,
                WindowWatch::Handlers{[this] { keepOnTop(true); }, [this] { keepOnTop(false); }});
        }
    }
    rng_.seedFromClock();
    if (settings_.ShowFlag) {
        try {
            slideshow_.flag().LoadFlagStrip(FlagsFileName());
        } catch (const std::exception&) {
            endProgram();
            return;
        }
        flagTimer_.start(); // with the flag off nothing needs to wake every 150 ms
    }
    ApplyScreenPlacementRules(settings_, w, h, kPictureWidth, kPictureHeight);
    if (settings_.PlayMusic) {
        try {
            // A daemon runs a copy per monitor: they take turns, so one song plays at a time.
            music_->StartMusicInTurn(settings_.MusicDir, TempDir(),
                                     kind_ == Kind::Embedded ? Music::Turn::Wait
                                                             : Music::Turn::AtOnce);
        } catch (const std::exception&) {
            // The show goes on silent.
        }
    }
    slideshow_.AdvanceSlideshow();
    repaintChanges();
}

void ShowWindow::followHostSize()
{
    if (!hostWindow_ || closed_)
        return;
    const QRect geometry = ShowGeometry();
    if (geometry.size() == size())
        return;
    setGeometry(geometry);
    if (!started_)
        return; // the show starts at the size it has then
    const QSize pixels = DevicePixels(geometry);
    slideshow_.Resize(pixels.width(), pixels.height());
    ApplyScreenPlacementRules(settings_, pixels.width(), pixels.height(), kPictureWidth,
                              kPictureHeight);
    ShowSlideshowScreen();
}

QSize ShowWindow::DevicePixels(const QRect& geometry) const
{
    return {qRound(geometry.width() * pixelRatio()), qRound(geometry.height() * pixelRatio())};
}

void ShowWindow::ShowSlideshowScreen()
{
    // The slideshow's screen was made anew: record its changes and show all of it.
    slideshow_.screen().setDamageTracking(true);
    setScreen(&slideshow_.screen());
    update();
}

void ShowWindow::onStepTick()
{
    slideshow_.engine().onStepTick();
    repaintChanges();
}

void ShowWindow::onFlagTick()
{
    slideshow_.onFlagTick();
    repaintChanges();
}

void ShowWindow::keyPressEvent(QKeyEvent* e)
{
    endPolicy_.keyPressed(e->key());
    e->accept();
}

void ShowWindow::mousePressEvent(QMouseEvent*) { endPolicy_.buttonPressed(); }

void ShowWindow::mouseMoveEvent(QMouseEvent* e)
{
    // The scene position, not position(): the toolkit rounds the widget-local one to whole
    // logical pixels, which at a ratio of 2 turns a 3-pixel movement into 2 or 4.
    endPolicy_.pointerMoved(e->scenePosition(), pixelRatio());
}

void ShowWindow::skipSong() { music_->SkipSong(); }

bool ShowWindow::passwordAccepted()
{
    showCursor();
    releaseInput();
    const bool accepted = passwordGate_.showMayEnd(this);
    if (!accepted && !closed_) {
        hideCursor();
        raise();
        activateWindow();
        grabInput();
    }
    return accepted;
}

void ShowWindow::endShow()
{
    close(); // finishShow stops the music and removes the media
    if (kind_ == Kind::Embedded)
        QCoreApplication::quit(); // a child of another program's window is no top-level window
}

void ShowWindow::closeEvent(QCloseEvent* e)
{
    // A close request from outside (the window manager, any X client) is a request to end
    // the show like a key: it passes the password gate, after the toolkit's close handling.
    if (e->spontaneous() && !closed_ && !endPolicy_.ended()) {
        e->ignore();
        QTimer::singleShot(0, this, [this] { endPolicy_.closeRequested(); });
        return;
    }
    finishShow();
    e->accept();
}

void ShowWindow::finishShow()
{
    if (closed_)
        return;
    closed_ = true;
    watch_.reset();
    slideshow_.engine().Halt(); // stops the step timer for good
    flagTimer_.stop();
    releaseInput();
    music_->StopMusic();
    DeleteMediaFiles();
    showCursor();
    for (const auto& monitor : monitors_)
        monitor->halt();
    monitors_.clear();
    covers_.clear();
}

void ShowWindow::endProgram()
{
    // A picture, the flag strip or the media could not be had: the show ends without a
    // message, and so does the program (a test show takes the setup dialog with it).
    finishShow();
    hide();
    QCoreApplication::exit(0);
}

void ShowWindow::keepOnTop(bool remap)
{
    if (closed_ || !started_)
        return;
    if (remap)
        MapAgain(this); // the screen stays covered, also while the password dialog is open
    // The password dialog stands above the show and holds the keyboard while it is open.
    if (endPolicy_.gateOpen())
        return;
    raise();
    if (remap)
        grabInput(); // the server dropped the grabs with the window
}

void ShowWindow::CoverOtherScreens()
{
    covers_.clear();
    monitors_.clear();
    // A cover's input reaches the end rules from the event loop: the show's end deletes the
    // covers, which must not happen inside a cover's own event handler.
    const auto later = [this](std::function<void()> call) {
        QTimer::singleShot(0, this, std::move(call));
    };
    const ShowCover::Input input{
        [this, later](int key) { later([this, key] { endPolicy_.keyPressed(key); }); },
        [this, later] { later([this] { endPolicy_.buttonPressed(); }); },
        [this, later](QPointF desktop, double ratio) {
            later([this, desktop, ratio] {
                endPolicy_.pointerMoved(desktop - geometry().topLeft(), ratio);
            });
        }};
    const auto addCover = [this, &input](QScreen* screen, const QRect& area) {
        if (settings_.AllMonitors) {
            addMonitorShow(screen, area, input);
            return;
        }
        auto cover = std::make_unique<ShowCover>(windowFlags(), input);
        cover->setGeometry(area);
        showOver(cover.get(), screen);
        covers_.push_back(std::move(cover));
    };
    if (CompositorPlacesWindows()) {
        // Each output the compositor reports, but the slideshow's.
        for (QScreen* screen : QGuiApplication::screens())
            if (screen != QGuiApplication::primaryScreen())
                addCover(screen, screen->geometry());
        return;
    }
    for (const QRect& head : HeadsBeside(geometry()))
        addCover(nullptr, head);
}

void ShowWindow::addMonitorShow(QScreen* screen, const QRect& area, const ShowCover::Input& input)
{
    // The monitor's own device pixels: those of the screen it lies on (a head known only to
    // the X server has the primary screen's).
    QScreen* on = screen ? screen : QGuiApplication::screenAt(area.center());
    if (!on)
        on = QGuiApplication::primaryScreen();
    auto monitor = std::make_unique<MonitorShow>(settings_, windowFlags(), input, [this] {
        // Not from inside the monitor's own slideshow, which the end deletes.
        QTimer::singleShot(0, this, [this] { endProgram(); });
    });
    monitor->place(area, on ? on->devicePixelRatio() : 1.0);
    showOver(monitor.get(), screen);
    monitor->start();
    monitors_.push_back(std::move(monitor));
}

void ShowWindow::showOver(QWidget* window, QScreen* screen)
{
    if (!CompositorPlacesWindows() || !screen) {
        window->show();
        return;
    }
    // The compositor places every window: a full-screen request on the output covers it
    // (without a title bar or a place among the other windows).
    window->setScreen(screen);
    window->setGeometry(screen->geometry());
    window->showFullScreen();
}

QRect ShowWindow::ShowGeometry()
{
    if (hostWindow_) {
        setPixelRatio(1.0); // the daemon's window is measured in device pixels
        return QRect(QPoint(0, 0), ForeignWindowSize(hostWindowId_).value_or(size()));
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    setPixelRatio(screen ? screen->devicePixelRatio() : 1.0);
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

void ShowWindow::grabInput()
{
    if (ProgramsHoldInput())
        GrabInputWhenMapped(this, true);
}

void ShowWindow::releaseInput()
{
    if (ProgramsHoldInput())
        ReleaseInput(this);
}

void ShowWindow::hideCursor()
{
    if (!cursorHidden_) {
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);
        cursorHidden_ = true;
    }
}

void ShowWindow::showCursor()
{
    if (cursorHidden_) {
        QGuiApplication::restoreOverrideCursor();
        cursorHidden_ = false;
    }
}
