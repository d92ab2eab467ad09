/*
 * Runs one slideshow on one monitor. place fixes the size in device pixels and has the images
 * prepared; start needs that size, shows the first picture and sets the timers going; halt ends
 * the show. Each timer's tick first moves the slideshow on and then repaints what changed. Keys,
 * clicks and movements are only handed to the callbacks in input_.
 */
#include "saver/MonitorShow.h"

#include "common/TempFileNames.h"
#include "platform/session/WindowSystem.h"
#include "platform/x11/WindowPixels.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <exception>

// slideshow_ is constructed from settings_, stepTimer_ and rng_, so these must stay declared
// before it in the class. The step callback uses slideshow_, which does not exist yet when the
// timer is made, so the timer must not tick before start.
MonitorShow::MonitorShow(const SaverSettings& settings, Qt::WindowFlags flags,
                         ShowCover::Input input, std::function<void()> fatal)
    : ScreenCanvas(nullptr, flags), settings_(settings), input_(std::move(input)),
      fatal_(std::move(fatal)), stepTimer_(250,
                                           [this] {
                                               slideshow_.engine().onStepTick();
                                               repaintChanges();
                                           }),
      slideshow_(settings_, stepTimer_, rng_, &PictureFileName, [this] { fatal_(); })
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    setCursor(Qt::BlankCursor);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setWindowTitle(QStringLiteral("Halverin"));
    // In milliseconds: at one frame a tick, the strip's eight frames last 1.2 seconds.
    flagTimer_.setInterval(150);
    connect(&flagTimer_, &QTimer::timeout, this, [this] {
        slideshow_.onFlagTick();
        repaintChanges();
    });
}

MonitorShow::~MonitorShow() { halt(); }

void MonitorShow::place(const QRect& area, qreal devicePixelRatio)
{
    setGeometry(area);
    setPixelRatio(devicePixelRatio);
    slideshow_.SetPixelRatio(devicePixelRatio);
    // For example, an area of 1280 x 800 at ratio 1.5 gives 1920 x 1200 device pixels.
    pixels_ =
        QSize(qRound(area.width() * devicePixelRatio), qRound(area.height() * devicePixelRatio));
    if (CurrentWindowSystem() == WindowSystem::X11 && putPixelsDirectly())
        slideshow_.SetScreenImageMaker(&MakeShareableImage);
    slideshow_.PrepareImages(pixels_.width(), pixels_.height());
}

void MonitorShow::start()
{
    slideshow_.Begin(pixels_.width(), pixels_.height());
    slideshow_.screen().setDamageTracking(true);
    setScreen(&slideshow_.screen());
    update();
    rng_.seedFromClock();
    if (settings_.ShowFlag) {
        try {
            slideshow_.flag().LoadFlagStrip(FlagsFileName());
        } catch (const std::exception&) {
            // Neither timer has been started here yet, and the return keeps it so after the
            // failure.
            fatal_();
            return;
        }
        flagTimer_.start();
    }
    ApplyScreenPlacementRules(settings_, pixels_.width(), pixels_.height(), kPictureWidth,
                              kPictureHeight);
    stepTimer_.start();
    slideshow_.AdvanceSlideshow();
    repaintChanges();
}

void MonitorShow::reactivate()
{
    // Once halted, a late activation must not set the cycle going again.
    if (!halted_)
        slideshow_.Reactivate();
}

void MonitorShow::halt()
{
    halted_ = true;
    slideshow_.engine().Halt();
    flagTimer_.stop();
}

void MonitorShow::keyPressEvent(QKeyEvent* e)
{
    input_.keyPressed(e->key());
    e->accept();
}

void MonitorShow::mousePressEvent(QMouseEvent*) { input_.buttonPressed(); }

void MonitorShow::mouseMoveEvent(QMouseEvent* e)
{
    // scenePosition counts from this window's corner; adding that corner gives desktop
    // coordinates, so (10, 20) on a monitor placed at (1920, 0) becomes (1930, 20).
    input_.pointerMoved(e->scenePosition() + geometry().topLeft(), pixelRatio());
}
