/*
 * Ties the placement boxes to the settings and to a small preview. Stretching and random positions
 * exclude each other: ticking one disables the other. A click stores the choice, adjusts the other
 * box and redraws, whereas showPlacement, showFlagChoice, setMiniatures and setBackground only
 * prepare state, so their caller must follow them with redrawMonitor.
 */
#include "saver/setup/ScreenPage.h"

#include "saver/Settings.h"
#include "saver/setup/BoxCaption.h"
#include "saver/setup/MonitorView.h"
#include "saver/setup/PageLayout.h"

#include <QCheckBox>
#include <QFrame>

namespace {
const QString kLowResolutionWarning = QStringLiteral(
    "Your screen is set up with a small resolution. Thus, the images will be scaled to "
    "full-screen.");
// Both dimensions must reach this size: 1024 x 768 passes, 1280 x 720 does not.
constexpr QSize kFullSizeScreen{1024, 768};

// The box has no text of its own; a BoxCaption beside it carries the words.
QCheckBox* AddBox(QWidget* page, const char* name, QRect geometry)
{
    auto* box = new QCheckBox(page);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(geometry);
    return box;
}
} // namespace

ScreenPage::ScreenPage(SaverSettings& settings, RandomGenerator& rng, QWidget* parent)
    : QWidget(parent), settings_(settings), rng_(rng)
{
    stretchBox_ = AddBox(this, "stretchBox", {144, 0, 17, 33});
    (new BoxCaption(QStringLiteral("Scale the images so they fill the screen"), stretchBox_, this))
        ->setGeometry(160, 8, 273, 33);
    randomBox_ = AddBox(this, "randomPositionBox", {144, 40, 17, 33});
    (new BoxCaption(QStringLiteral("Place images in random positions"), randomBox_, this))
        ->setGeometry(160, 48, 265, 49);
    flagBox_ = AddBox(this, "flagBox", {144, 88, 17, 33});
    (new BoxCaption(QStringLiteral("Show the U.S.A. flag "), flagBox_, this))
        ->setGeometry(160, 96, 265, 41);
    // Finds the captions among the page's children, so it has to come after all of them are
    // created.
    for (QLabel* caption : findChildren<BoxCaption*>())
        caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    lowResolutionWarning_ = AddLabel(this, QString(), {144, 136, 281, 73}, true);
    lowResolutionWarning_->setObjectName(QStringLiteral("lowResolutionWarning"));
    AddLabel(this,
             QStringLiteral("Check or uncheck how you would like the screensaver to display. Look "
                            "at the preview window to see how your options will change the "
                            "screensaver's display."),
             {8, 224, 416, 57}, true);

    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setGeometry(8, 8, 108, 108);
    monitor_ = new MonitorView(frame);
    monitor_->setObjectName(QStringLiteral("monitor"));
    monitor_->setGeometry(1, 1, kMonitorViewSize, kMonitorViewSize);
    AddLabel(this, QStringLiteral("Preview Window"), {16, 120, 113, 25});

    // The monitor picture must be loaded before setBackground, which derives cleanMonitor_ from
    // it.
    artwork_.monitor = Bitmap(QImage(QStringLiteral(":/ART/MONITOR")));
    artwork_.flag = Bitmap(QImage(QStringLiteral(":/ART/SMALLFLAG")));
    setBackground(palette().color(QPalette::Window));

    // Connected to clicked rather than toggled, so the setChecked calls in this class neither
    // store settings nor redraw through these slots.
    connect(stretchBox_, &QCheckBox::clicked, this, &ScreenPage::stretchClicked);
    connect(randomBox_, &QCheckBox::clicked, this, &ScreenPage::randomPositionClicked);
    connect(flagBox_, &QCheckBox::clicked, this, &ScreenPage::flagClicked);
}

void ScreenPage::showPlacement(QSize screen)
{
    if (screen.width() >= kFullSizeScreen.width() && screen.height() >= kFullSizeScreen.height()) {
        lowResolutionWarning_->clear();
        stretchBox_->setChecked(settings_.StretchImagesToFit);
        randomBox_->setChecked(settings_.RandomImagePosition);
        // Reads the boxes just set, so the order matters. With stretching on and random positions
        // off, the stretch box stays enabled and the random box is disabled.
        stretchBox_->setEnabled(!randomBox_->isChecked());
        randomBox_->setEnabled(!stretchBox_->isChecked());
        return;
    }
    lowResolutionWarning_->setText(kLowResolutionWarning);
    stretchBox_->setChecked(true);
    stretchBox_->setEnabled(false);
    randomBox_->setChecked(false);
    randomBox_->setEnabled(false);
    // setChecked runs no slot, so the forced choices are written by hand. They replace what the
    // user had stored.
    settings_.StretchImagesToFit = true;
    settings_.RandomImagePosition = false;
}

void ScreenPage::showFlagChoice() { flagBox_->setChecked(settings_.ShowFlag); }

void ScreenPage::setMiniatures(const QImage& fullScreen, const QImage& halfSize)
{
    artwork_.fullScreen = Bitmap(fullScreen);
    artwork_.halfSize = Bitmap(halfSize);
}

// cleanMonitor_ is the base each preview frame starts from, so it is rebuilt when the colour
// changes.
void ScreenPage::setBackground(QColor colour)
{
    cleanMonitor_ = CleanMonitor(artwork_.monitor, colour.rgb());
}

// Taken from the boxes, so the preview shows what the user sees ticked.
MonitorChoices ScreenPage::choices() const
{
    return {stretchBox_->isChecked(), randomBox_->isChecked(), flagBox_->isChecked()};
}

// work_ is kept between calls as the drawing surface and is composed anew from cleanMonitor_ each
// time.
void ScreenPage::redrawMonitor()
{
    ComposeMonitorFrame(work_, cleanMonitor_, artwork_, choices(), rng_);
    monitor_->showFrame(work_);
}

// Random positions end up off either way: ticking stretch rules them out, and unticking it only
// makes their box available again, unticked. The setting is cleared directly because setChecked
// does not call randomPositionClicked, which also keeps this to one redraw.
void ScreenPage::stretchClicked()
{
    settings_.StretchImagesToFit = stretchBox_->isChecked();
    randomBox_->setEnabled(!stretchBox_->isChecked());
    randomBox_->setChecked(false);
    settings_.RandomImagePosition = false;
    redrawMonitor();
}

// This box can be clicked only while stretching is off, so the stretch setting needs no change;
// its box is just disabled or enabled.
void ScreenPage::randomPositionClicked()
{
    settings_.RandomImagePosition = randomBox_->isChecked();
    stretchBox_->setEnabled(!randomBox_->isChecked());
    redrawMonitor();
}

void ScreenPage::flagClicked()
{
    settings_.ShowFlag = flagBox_->isChecked();
    redrawMonitor();
}
