#include "saver/SetupDialog.h"

#include "platform/store/UserStore.h"
#include "platform/x11/WindowFrame.h"
#include "saver/Settings.h"
#include "saver/ShowWindow.h"
#include "saver/setup/AboutPage.h"
#include "saver/setup/MusicPage.h"
#include "saver/setup/PhotosPage.h"
#include "saver/setup/PicturesPage.h"
#include "saver/setup/ScreenPage.h"
#include "saver/setup/ServicesPage.h"
#include "saver/setup/SetupBitmaps.h"
#include "saver/setup/ThemeColour.h"
#include "saver/setup/TransitionsPage.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace {
constexpr QSize kClientSize{434, 366};
constexpr int kMonitorRepaintMs = 500;

QSize PrimaryScreenPixels()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize();
}

QPushButton* AddButton(QWidget* parent, const QString& text, const char* name, int left)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, 328, 75, 33);
    // Enter on a focused button presses that button; elsewhere it presses the default, OK.
    button->setAutoDefault(true);
    return button;
}

// The tab widget reaches a few pixels past the dialog's right edge. This empty corner takes
// that overhang from the tab row, so that the row's scroll arrows lie inside the dialog.
class TabRowOverhang : public QWidget {
public:
    TabRowOverhang(int width, QWidget* parent) : QWidget(parent), width_(width) {}
    QSize sizeHint() const override { return {width_, 1}; }

private:
    int width_;
};
} // namespace

SetupDialog::SetupDialog(SaverSettings& settings, UserStore& store, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      settings_(settings), store_(store), screenSize_(&PrimaryScreenPixels),
      endProgram_([] { QCoreApplication::exit(0); })
{
    // Arial's metrics at 12 pixels, black on the style's button colour.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(12);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    setFixedSize(kClientSize);
    setWindowTitle(QStringLiteral("Halverin Setup"));

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("pages"));
    pages_->setGeometry(0, 0, 441, 321);
    // Seven tabs are wider than the dialog: the row scrolls, the six first tabs where they were.
    pages_->setCornerWidget(new TabRowOverhang(pages_->width() - kClientSize.width(), pages_),
                            Qt::TopRightCorner);
    // The arrows are for the mouse: Tab goes from the tabs into the page, whose tab the arrow
    // keys and Ctrl+Tab choose.
    for (QToolButton* arrow : pages_->tabBar()->findChildren<QToolButton*>())
        arrow->setFocusPolicy(Qt::NoFocus);
    screenPage_ = new ScreenPage(settings_, rng_, pages_);
    transitionsPage_ = new TransitionsPage(settings_, pages_);
    musicPage_ = new MusicPage(settings_, pages_);
    aboutPage_ = new AboutPage(pages_);
    picturesPage_ = new PicturesPage(settings_, pages_);
    photosPage_ = new PhotosPage(settings_, pages_);
    pages_->addTab(screenPage_, QStringLiteral("Screen"));
    pages_->addTab(transitionsPage_, QStringLiteral("Transitions"));
    pages_->addTab(musicPage_, QStringLiteral("Music"));
    pages_->addTab(aboutPage_, QStringLiteral("About"));
    pages_->addTab(new ServicesPage(pages_), QStringLiteral("Services"));
    pages_->addTab(picturesPage_, QStringLiteral("Pictures"));
    pages_->addTab(photosPage_, QStringLiteral("Photos"));
    pages_->setCurrentWidget(picturesPage_);

    okButton_ = AddButton(this, QStringLiteral("&Ok"), "okButton", 24);
    okButton_->setDefault(true);
    cancelButton_ = AddButton(this, QStringLiteral("&Cancel"), "cancelButton", 185);
    testButton_ = AddButton(this, QStringLiteral("&Test"), "testButton", 346);
    connect(okButton_, &QPushButton::clicked, this, &SetupDialog::okClicked);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(testButton_, &QPushButton::clicked, this, &SetupDialog::runTestShow);

    // The monitor is repainted twice a second from creation to close, also under a Test show.
    monitorTimer_.setInterval(kMonitorRepaintMs);
    connect(&monitorTimer_, &QTimer::timeout, this, &SetupDialog::redrawMonitor);
    monitorTimer_.start();
}

SetupDialog::~SetupDialog()
{
    if (!closed_)
        DeleteSetupBitmaps();
}

void SetupDialog::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        // The window is about to be mapped: its frame is asked for, and placed, now.
        AskForFrameWithoutButtons(this);
        CentreWithFrame(this);
    }
    QDialog::showEvent(event);
    if (firstActivation_)
        activate();
}

void SetupDialog::activate()
{
    applyThemeColour();
    picturesPage_->showPictureCount();
    aboutPage_->showTexts();
    picturesPage_->showFirstPair();
    if (!unpackAndLoadBitmaps()) {
        // Without its pictures the dialog cannot work: it closes and the program ends,
        // without a message.
        closeForGood();
        return;
    }
    setWindowTitle(QStringLiteral("Halverin Setup"));
    if (firstActivation_) {
        rng_.seedFromClock();
        firstActivation_ = false;
    }
    screenPage_->showPlacement(screenSize_());
    screenPage_->showFlagChoice();
    transitionsPage_->showWait();
    transitionsPage_->showEffects();
    musicPage_->showPlayMusic();
    musicPage_->showMusicFolder();
    photosPage_->showPhotoChoices();
}

bool SetupDialog::unpackAndLoadBitmaps()
{
    try {
        UnpackSetupBitmaps();
        // A miniature or thumbnail that cannot be loaded shows as an empty image.
        screenPage_->setMiniatures(QImage(FullScreenMiniatureFile()),
                                   QImage(HalfSizeMiniatureFile()));
        picturesPage_->loadThumbnails();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void SetupDialog::closeForGood()
{
    monitorTimer_.stop();
    QTimer::singleShot(0, this, [this] {
        reject();
        endProgram_();
    });
    hide();
}

void SetupDialog::applyThemeColour()
{
    const QColor buttonFace = style()->standardPalette().color(QPalette::Button);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ThemeColour(store_, ProgramPath(), buttonFace));
    setPalette(colours);
    screenPage_->setBackground(colours.color(QPalette::Window));
}

void SetupDialog::redrawMonitor() { screenPage_->redrawMonitor(); }

void SetupDialog::okClicked()
{
    try {
        SaveSettings(settings_, store_);
    } catch (const std::exception& error) {
        // Nothing is closed: the user may free space or fix the folder and press OK again.
        auto* box = new QMessageBox(QMessageBox::Critical, windowTitle(),
                                    QStringLiteral("The settings could not be saved."),
                                    QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("saveFailedBox"));
        box->setInformativeText(QString::fromLocal8Bit(error.what()));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    accept();
}

void SetupDialog::runTestShow()
{
    if (testRunning_)
        return;
    testRunning_ = true;
    // The show gets the choices as they stand; whatever it changes for its own run stays
    // with its copy.
    SaverSettings choices = settings_;
    testShow_ = new ShowWindow(choices, ShowWindow::Kind::TestShow, nullptr);
    testShow_->setAttribute(Qt::WA_DeleteOnClose);
    testShow_->setWindowModality(Qt::ApplicationModal);
    testShow_->setGeometry(-1000, -1000, 1, 1); // out of sight until it lays itself out
    QEventLoop loop;
    connect(testShow_, &QObject::destroyed, &loop, &QEventLoop::quit);
    testShow_->show();
    loop.exec();
    testRunning_ = false;
    if (testShow_) {
        // The application is ending (the show could not get its media): so does the dialog.
        delete testShow_;
        reject();
        return;
    }
    if (closed_)
        return; // closed while the show ran (the program was asked to end)
    activateWindow();
    setFocus();
    activate();
}

void SetupDialog::done(int result)
{
    if (!closed_) {
        closed_ = true;
        monitorTimer_.stop();
        photosPage_->stopCounting();
        if (testShow_)
            testShow_->close(); // a show of this dialog's choices ends with it
        DeleteSetupBitmaps();
    }
    QDialog::done(result);
}
