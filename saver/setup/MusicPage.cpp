/*
 * Keeps the place box, the folder list and settings_.MusicDir in step. Both user actions, opening
 * a folder and choosing a place, end in folderChosen, which calls openFolder and then stores the
 * path. openFolder alone updates the display and remembers the folder under its place. The
 * settings object is held by reference and must outlive the page.
 */
#include "saver/setup/MusicPage.h"

#include "saver/Settings.h"
#include "saver/setup/FolderListView.h"
#include "saver/setup/PageLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QSignalBlocker>

MusicPage::MusicPage(SaverSettings& settings, QWidget* parent, QStringList places)
    : QWidget(parent), settings_(settings)
{
    playMusic_ = new QCheckBox(QStringLiteral("Check here to play music."), this);
    playMusic_->setObjectName(QStringLiteral("playMusicBox"));
    playMusic_->setGeometry(8, 16, 169, 17);
    // clicked comes only from the user, so setChecked in showPlayMusic does not write the setting
    // back.
    connect(playMusic_, &QCheckBox::clicked, this, [this](bool on) { settings_.PlayMusic = on; });
    AddLabel(this,
             QStringLiteral("If you want to play your own MIDI music files, from what directory "
                            "should I find them? If MIDI files can't be found in your chosen "
                            "directory, the screensaver will play its internal MIDI files."),
             {32, 40, 384, 45}, true);

    places_ = new QComboBox(this);
    places_->setObjectName(QStringLiteral("placeBox"));
    places_->setGeometry(32, 112, 385, 21);
    places_->addItems(places.isEmpty() ? MachineFolderPlaces() : places);
    // activated is likewise not sent when code changes the index.
    connect(places_, &QComboBox::activated, this, &MusicPage::placeChosen);

    model_ = new FolderListModel(this);
    folders_ = new FolderListView(this);
    folders_->setObjectName(QStringLiteral("folderList"));
    folders_->setGeometry(32, 136, 385, 145);
    folders_->setModel(model_);
    connect(folders_, &FolderListView::folderOpened, this, &MusicPage::folderChosen);

    // This needs the filled place box and the model, so it comes last. MusicDir is left untouched.
    openFolder(QDir::currentPath());
}

void MusicPage::showPlayMusic() { playMusic_->setChecked(settings_.PlayMusic); }

void MusicPage::showMusicFolder()
{
    if (!IsFolder(settings_.MusicDir))
        return;
    {
        const QSignalBlocker quiet(places_);
        // With no place selected, openFolder cannot keep the old one and has to ask PlaceOf.
        places_->setCurrentIndex(-1); // the folder's own place
    }
    openFolder(settings_.MusicDir);
    settings_.MusicDir = current_;
}

void MusicPage::openFolder(const QString& folder)
{
    current_ = FolderPathForm(folder);
    QStringList places;
    for (int i = 0; i < places_->count(); ++i)
        places << places_->itemText(i);
    // The chosen place stays while the folder lies in it; a folder elsewhere selects its own.
    const QString chosen = places_->currentText();
    // With "/" chosen, opening a folder below the home folder keeps "/", although PlaceOf would
    // answer with the home folder.
    const QString place =
        !chosen.isEmpty() && FolderLiesIn(current_, chosen) ? chosen : PlaceOf(current_, places);
    {
        const QSignalBlocker quiet(places_);
        // PlaceOf can answer "/" even when a list passed to the constructor lacks it; the first
        // entry is then selected.
        places_->setCurrentIndex(std::max(0, int(places.indexOf(place))));
    }
    lastFolderOfPlace_[place] = current_;
    model_->setRows(FolderRows(place, current_));
    // The current folder is the last row of the chain.
    int chainEnd = 0;
    // Open rows stand together at the front and row 0 is one of them, so the count stops at the
    // first subfolder or the end.
    while (chainEnd + 1 < int(model_->rows().size()) && model_->rows()[size_t(chainEnd + 1)].open)
        ++chainEnd;
    // Must follow setRows, whose reset clears the current row.
    folders_->setCurrentIndex(model_->index(chainEnd));
}

void MusicPage::folderChosen(const QString& folder)
{
    openFolder(folder);
    settings_.MusicDir = current_;
}

void MusicPage::placeChosen(int index)
{
    const QString place = places_->itemText(index);
    // A place opens where the user last was in it, as a drive keeps its current folder.
    const QString last = lastFolderOfPlace_.value(place, place);
    // The remembered folder may have been deleted or unmounted since, in which case the place
    // itself opens.
    folderChosen(IsFolder(last) ? last : place);
}
