/*
 * Pages through the pictures two at a time, with pairStart_ as the only record of the position.
 * The arrows move it by two and call refreshPicturePair, which unpacks that pair into two fixed
 * temporary files, loads them and sets captions, arrows and boxes to match. A click on a box goes
 * straight into ShowPictures, so paging away loses no choice.
 */
#include "saver/setup/PicturesPage.h"

#include "saver/Settings.h"
#include "saver/setup/ChoiceStrings.h"
#include "saver/setup/PageLayout.h"
#include "saver/setup/SetupBitmaps.h"

#include <QCheckBox>
#include <QPushButton>
#include <algorithm>

namespace {
// The left number of the last pair: 20 pictures give 19. Steps of two from 1 land on it exactly
// only while the number of pictures is even.
constexpr int kLastPairStart = kPictureCount - 1;

// Takes the function rather than its result, so that an exception from finding the temporary
// folder is caught here and one thumbnail's failure does not stop the other. A file that cannot be
// read gives a null image and so an empty pixmap.
QPixmap LoadThumbnail(QString (*file)())
{
    try {
        // Through QImage: QPixmap's file cache knows a file by name, size and second of
        // change, and every pair of thumbnails is written under the same two names.
        return QPixmap::fromImage(QImage(file()));
    } catch (const std::exception&) {
        return {};
    }
}
} // namespace

PicturesPage::PicturesPage(SaverSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings)
{
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignTop;
    AddLabel(this, QStringLiteral("Check the pictures that you would like to display."),
             {8, 16, 409, 15}, false, centred);
    pictureCount_ = AddLabel(this, QString(), {8, 32, 409, 15}, false, centred);
    pictureCount_->setObjectName(QStringLiteral("pictureCount"));

    previous_ = new QPushButton(QStringLiteral("<--"), this);
    previous_->setObjectName(QStringLiteral("previousPair"));
    previous_->setGeometry(8, 152, 33, 25);
    next_ = new QPushButton(QStringLiteral("-->"), this);
    next_->setObjectName(QStringLiteral("nextPair"));
    next_->setGeometry(392, 152, 33, 25);
    // Enter on a focused arrow pages, as Space does; it does not press OK.
    for (QPushButton* arrow : {previous_, next_})
        arrow->setAutoDefault(true);
    // Clamped at the first pair: 3 goes to 1, and 1 stays.
    connect(previous_, &QPushButton::clicked, this, [this] {
        pairStart_ = std::max(1, pairStart_ - 2);
        refreshPicturePair();
    });
    // Clamped at the last pair: 17 goes to 19, and 19 stays.
    connect(next_, &QPushButton::clicked, this, [this] {
        pairStart_ = std::min(kLastPairStart, pairStart_ + 2);
        refreshPicturePair();
    });

    leftThumbnail_ = AddLabel(this, QString(), {56, 104, 153, 115});
    leftThumbnail_->setObjectName(QStringLiteral("leftThumbnail"));
    rightThumbnail_ = AddLabel(this, QString(), {224, 104, 153, 115});
    rightThumbnail_->setObjectName(QStringLiteral("rightThumbnail"));

    leftBox_ = new QCheckBox(this);
    leftBox_->setObjectName(QStringLiteral("leftPictureBox"));
    leftBox_->setGeometry(56, 248, 153, 17);
    rightBox_ = new QCheckBox(this);
    rightBox_->setObjectName(QStringLiteral("rightPictureBox"));
    rightBox_->setGeometry(224, 248, 149, 17);
    // Only a real toggle (a left click, or Space) writes; a right click toggles nothing.
    connect(leftBox_, &QCheckBox::clicked, this, [this] { storeChoice(leftBox_, pairStart_); });
    // pairStart_ is read at the click, not at the connection, so the box follows the pair on show.
    connect(rightBox_, &QCheckBox::clicked, this,
            [this] { storeChoice(rightBox_, pairStart_ + 1); });
}

void PicturesPage::showPictureCount()
{
    pictureCount_->setText(
        QStringLiteral("This screensaver contains %1 pictures.").arg(kPictureCount));
}

void PicturesPage::showFirstPair()
{
    pairStart_ = 1;
    refreshPicturePair();
}

void PicturesPage::refreshPicturePair()
{
    try {
        UnpackThumbnails(pairStart_);
    } catch (const std::exception&) {
        // Shown empty below; the dialog carries on.
    }
    // Must follow the unpacking, because the file names are the same for every pair.
    loadThumbnails();
    leftBox_->setText(QStringLiteral("Picture %1").arg(pairStart_));
    rightBox_->setText(QStringLiteral("Picture %1").arg(pairStart_ + 1));
    next_->setEnabled(pairStart_ != kLastPairStart);
    previous_->setEnabled(pairStart_ != 1);
    // setChecked does not emit clicked, so showing a pair's choices does not store them again.
    leftBox_->setChecked(IsChosen(settings_.ShowPictures, pairStart_));
    rightBox_->setChecked(IsChosen(settings_.ShowPictures, pairStart_ + 1));
}

void PicturesPage::loadThumbnails()
{
    leftThumbnail_->setPixmap(LoadThumbnail(&LeftThumbnailFile));
    rightThumbnail_->setPixmap(LoadThumbnail(&RightThumbnailFile));
}

// By the time clicked arrives the box has its new state. With pairStart_ at 5, the right box
// stores its state for picture 6 and the other pictures' choices come from the current
// ShowPictures.
void PicturesPage::storeChoice(QCheckBox* box, int picture)
{
    settings_.ShowPictures = WithChoice(settings_.ShowPictures, picture, box->isChecked());
}
