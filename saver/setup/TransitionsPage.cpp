/*
 * Shows two of the saver's settings and writes the user's changes straight into the shared
 * SaverSettings, which must therefore outlive the page. showEffects() and showWait() carry the
 * settings into the controls, while signals and a mouse filter carry changes back. Both directions
 * meet in filling_, which keeps the signals from storing while the page itself sets the controls.
 */
#include "saver/setup/TransitionsPage.h"

#include "saver/Settings.h"
#include "saver/setup/ArrowSpinBox.h"
#include "saver/setup/ChoiceStrings.h"
#include "saver/setup/PageLayout.h"
#include "transition/EffectTable.h"

#include <QListWidget>
#include <QMouseEvent>
#include <algorithm>

namespace {
constexpr int kMinWait = 2;
constexpr int kItemHeight = 15;
} // namespace

TransitionsPage::TransitionsPage(SaverSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings)
{
    AddLabel(this, QStringLiteral("Transition Effects (Check to Enable)"), {8, 8, 409, 25});
    effects_ = new QListWidget(this);
    effects_->setObjectName(QStringLiteral("effectList"));
    effects_->setGeometry(8, 40, 409, 201);
    effects_->setUniformItemSizes(true);
    for (const EffectInfo& effect : Effects()) {
        auto* item = new QListWidgetItem(QString::fromLatin1(effect.name), effects_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setSizeHint(QSize(0, kItemHeight));
    }
    // A left click anywhere in the list stores the whole list, as does a check mark toggled
    // with the keyboard. Other buttons toggle nothing and store nothing.
    effects_->viewport()->installEventFilter(this);
    connect(effects_, &QListWidget::itemChanged, this, [this] {
        if (!filling_)
            storeEffects();
    });

    wait_ = new ArrowSpinBox(this);
    wait_->setObjectName(QStringLiteral("waitSpin"));
    wait_->setGeometry(8, 256, 73, 24);
    wait_->setRange(kMinWait, kMaxWaitBetweenFrames);
    wait_->setSingleStep(1);
    // Set before the signal is connected, so building the page leaves WaitBetweenFrames alone.
    wait_->setValue(kDefaultWaitBetweenFrames);
    connect(wait_, &QSpinBox::valueChanged, this, [this](int seconds) {
        if (!filling_)
            settings_.WaitBetweenFrames = seconds;
    });
    AddLabel(this, QStringLiteral("Seconds to wait between frames (2-60)"), {88, 256, 329, 25});
}

void TransitionsPage::showEffects()
{
    // chosen refers to the setting itself: without the flag, the first item that changed would
    // make storeEffects() overwrite the string still being read.
    filling_ = true;
    const QString& chosen = settings_.TransEffects;
    for (int p = 0; p < chosen.size() && p < effects_->count(); ++p)
        effects_->item(p)->setCheckState(IsChosen(chosen, p + 1) ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
}

void TransitionsPage::showWait()
{
    filling_ = true;
    wait_->setValue(std::clamp(settings_.WaitBetweenFrames, kMinWait, kMaxWaitBetweenFrames));
    filling_ = false;
    // The muted signal stored nothing, so the clamped number is written here: a setting of 0
    // becomes 2.
    settings_.WaitBetweenFrames = wait_->value();
}

bool TransitionsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == effects_->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        storeEffects(); // a release that toggles an item stores again through itemChanged
    // The base returns false, so the list still gets the release and can toggle the item.
    return QWidget::eventFilter(watched, event);
}

void TransitionsPage::storeEffects()
{
    QString chosen;
    // With only items 1 and 3 checked this gives "101" and then a "0" for each remaining item.
    for (int i = 0; i < effects_->count(); ++i)
        chosen += effects_->item(i)->checkState() == Qt::Checked ? u'1' : u'0';
    settings_.TransEffects = chosen;
}
