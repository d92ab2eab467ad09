/*
 * Keeps the photograph settings and the page's controls in step. A user's click writes its setting
 * at once, then refreshes which controls are enabled and, where it changes what is to be counted,
 * asks for a recount. showPhotoChoices goes the other way, from settings to controls, and must run
 * before the page shows anything meaningful. The count comes from counter_, which works on its own
 * thread; countPoll_ looks at it from the dialog's thread until it has finished.
 */
#include "saver/setup/PhotosPage.h"

#include "common/FileNameText.h"
#include "photos/PhotoFolders.h"
#include "saver/Settings.h"
#include "saver/setup/FolderList.h"
#include "saver/setup/PageLayout.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace {
// The label shows no running figure, so the poll only has to notice the end of a count; the delay
// it adds is about a tenth of a second.
constexpr int kCountPollMs = 100;
// Each list item shows a readable form of its folder and carries the real path under this role.
// Code that needs the path must read the role, not the text.
constexpr int kPathRole = Qt::UserRole;

// The id is the value stored in the settings, so a click can store it directly and
// showPhotoChoices can find the button by it.
QRadioButton* AddChoice(QWidget* page, QButtonGroup* group, int id, const QString& text,
                        const char* name, QRect geometry)
{
    auto* choice = new QRadioButton(text, page);
    choice->setObjectName(QLatin1String(name));
    choice->setGeometry(geometry);
    group->addButton(choice, id);
    return choice;
}

QCheckBox* AddBox(QWidget* page, const QString& text, const char* name, QRect geometry)
{
    auto* box = new QCheckBox(text, page);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(geometry);
    return box;
}

QPushButton* AddButton(QWidget* page, const QString& text, const char* name, QRect geometry)
{
    auto* button = new QPushButton(text, page);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setAutoDefault(true); // Enter on the focused button presses it, not OK
    return button;
}
} // namespace

PhotosPage::PhotosPage(SaverSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings), chooseFolder_([this] { return askForFolder(); })
{
    // Two groups on one page: each keeps its own choice, and the arrow keys move within it.
    source_ = new QButtonGroup(this);
    AddChoice(this, source_, kBuiltInPictures, QStringLiteral("The built-in pictures"),
              "builtInSource", {8, 8, 137, 17});
    AddChoice(this, source_, kUserPhotographs, QStringLiteral("My photographs"), "photographSource",
              {152, 8, 113, 17});
    AddChoice(this, source_, kBothSources, QStringLiteral("Both"), "bothSources", {272, 8, 65, 17});
    // idClicked comes from clicks, not from setChecked, so filling the page from the settings does
    // not write back or start a count here.
    connect(source_, &QButtonGroup::idClicked, this, [this](int source) {
        settings_.PhotoSource = source;
        updateEnabled();
        recount();
    });

    folders_ = new QListWidget(this);
    folders_->setObjectName(QStringLiteral("photoFolderList"));
    folders_->setGeometry(8, 32, 321, 97);
    folders_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Remove depends on the selection, so it is enabled or disabled whenever that changes.
    connect(folders_, &QListWidget::itemSelectionChanged, this, &PhotosPage::updateEnabled);
    add_ = AddButton(this, QStringLiteral("Add folder..."), "addFolderButton", {336, 32, 81, 25});
    connect(add_, &QPushButton::clicked, this, &PhotosPage::addFolder);
    remove_ = AddButton(this, QStringLiteral("Remove"), "removeFolderButton", {336, 64, 81, 25});
    connect(remove_, &QPushButton::clicked, this, &PhotosPage::removeFolder);

    subfolders_ =
        AddBox(this, QStringLiteral("Look in subfolders too"), "subfoldersBox", {8, 136, 409, 17});
    connect(subfolders_, &QCheckBox::clicked, this, [this](bool on) {
        settings_.PhotoSubfolders = on;
        recount();
    });

    fit_ = new QButtonGroup(this);
    AddChoice(this, fit_, kFitWhole, QStringLiteral("Whole photograph"), "fitWhole",
              {8, 168, 129, 17});
    AddChoice(this, fit_, kFitFill, QStringLiteral("Fill the screen"), "fitFill",
              {144, 168, 105, 17});
    AddChoice(this, fit_, kFitAsBuiltIn, QStringLiteral("As the built-in pictures"), "fitAsBuiltIn",
              {256, 168, 161, 17});
    // The fit does not change which photographs are found, so no recount; the backdrop box depends
    // on it, though.
    connect(fit_, &QButtonGroup::idClicked, this, [this](int fit) {
        settings_.PhotoFit = fit;
        updateEnabled();
    });
    // Indented under the fit it belongs to.
    backdrop_ = AddBox(this, QStringLiteral("Fill the margins with a blurred copy"), "backdropBox",
                       {24, 192, 393, 17});
    connect(backdrop_, &QCheckBox::clicked, this,
            [this](bool on) { settings_.PhotoBackdrop = on; });

    captions_ = AddBox(this, QStringLiteral("Show the date and folder as a caption"), "captionsBox",
                       {8, 224, 409, 17});
    connect(captions_, &QCheckBox::clicked, this,
            [this](bool on) { settings_.PhotoCaptions = on; });

    count_ = AddLabel(this, QString(), {8, 256, 409, 15});
    count_->setObjectName(QStringLiteral("photoCount"));
    countPoll_.setInterval(kCountPollMs);
    connect(&countPoll_, &QTimer::timeout, this, &PhotosPage::showCount);

    // Not a photo choice, but the Screen page has no room left for it.
    auto* allMonitors = AddBox(this, QStringLiteral("Show the slideshow on every monitor"),
                               "allMonitorsBox", {8, 276, 409, 17});
    connect(allMonitors, &QCheckBox::clicked, this,
            [this](bool on) { settings_.AllMonitors = on; });

    // The settings have not been read yet; this only gives the empty controls a consistent state
    // until showPhotoChoices runs.
    updateEnabled();
}

void PhotosPage::showPhotoChoices()
{
    // A stored value that has no button selects the fallback, which must be an id in the group.
    // The setting itself stays as it was until the user clicks.
    const auto check = [](QButtonGroup* group, int id, int fallback) {
        QAbstractButton* choice = group->button(id);
        (choice ? choice : group->button(fallback))->setChecked(true);
    };
    check(source_, settings_.PhotoSource, kBuiltInPictures);
    check(fit_, settings_.PhotoFit, kFitWhole);
    folders_->clear();
    // Constructing an item with the list as its parent appends it and gives the list ownership.
    for (const QString& folder : SplitPhotoFolders(settings_.PhotoFolders)) {
        auto* item = new QListWidgetItem(ReadableFileName(folder), folders_);
        item->setData(kPathRole, folder);
    }
    subfolders_->setChecked(settings_.PhotoSubfolders);
    backdrop_->setChecked(settings_.PhotoBackdrop);
    captions_->setChecked(settings_.PhotoCaptions);
    findChild<QCheckBox*>(QStringLiteral("allMonitorsBox"))->setChecked(settings_.AllMonitors);
    // Both calls read the controls filled above, so they come last.
    updateEnabled();
    recount();
}

// Stopping drops the counter's state, so showCount finds nothing being counted and clears the
// label. A later recount then starts afresh, even for the same folders.
void PhotosPage::stopCounting()
{
    counter_.stop();
    countPoll_.stop();
    showCount();
}

QString PhotosPage::askForFolder()
{
    // The chooser opens at the selected folder, else in the home folder.
    const QListWidgetItem* selected = folders_->currentItem();
    // A listed folder may have gone since it was added, so it is tested before the chooser opens
    // there.
    const QString start = selected && IsFolder(selected->data(kPathRole).toString())
                              ? selected->data(kPathRole).toString()
                              : QDir::homePath();
    return QFileDialog::getExistingDirectory(this, QStringLiteral("Add folder"), start,
                                             QFileDialog::ShowDirsOnly);
}

void PhotosPage::addFolder()
{
    QString chosen = chooseFolder_();
    // A cancelled chooser gives an empty string.
    if (chosen.isEmpty())
        return;
    // Both sides of the comparison go through FolderPathForm, since the paths in the list may have
    // come from the settings in another form.
    chosen = FolderPathForm(chosen);
    for (int row = 0; row < folders_->count(); ++row)
        if (FolderPathForm(folders_->item(row)->data(kPathRole).toString()) == chosen) {
            folders_->setCurrentRow(row); // listed already: shown, not added twice
            return;
        }
    auto* item = new QListWidgetItem(ReadableFileName(chosen), folders_);
    item->setData(kPathRole, chosen);
    // Selecting the new folder also enables Remove for it.
    folders_->setCurrentItem(item);
    storeFolders();
}

void PhotosPage::removeFolder()
{
    const QList<QListWidgetItem*> chosen = folders_->selectedItems();
    if (chosen.isEmpty())
        return;
    // The list moves the choice on to the next folder, so that Remove can go on.
    delete chosen.front();
    storeFolders();
}

// The rows are the source here: the whole setting is rebuilt from them in list order. Removing B
// from A, B, C stores A, C, which differs from countedFolders_, so recount starts a new count.
void PhotosPage::storeFolders()
{
    QStringList folders;
    for (int row = 0; row < folders_->count(); ++row)
        folders << folders_->item(row)->data(kPathRole).toString();
    settings_.PhotoFolders = JoinPhotoFolders(folders);
    updateEnabled();
    recount();
}

void PhotosPage::updateEnabled()
{
    // Asks the checked button rather than the setting, so an unknown stored value behaves like the
    // fallback shown. "Both" counts as photographs.
    const bool photographs = source_->checkedId() != kBuiltInPictures;
    for (QWidget* control :
         std::initializer_list<QWidget*>{folders_, add_, subfolders_, captions_, count_})
        control->setEnabled(photographs);
    for (QAbstractButton* fit : fit_->buttons())
        fit->setEnabled(photographs);
    remove_->setEnabled(photographs && !folders_->selectedItems().isEmpty());
    // A disabled backdrop box keeps its tick and its setting, so the choice is back when the
    // whole-photograph fit is chosen again.
    backdrop_->setEnabled(photographs && fit_->checkedId() == kFitWhole);
}

// Can be called after any change: it restarts the count only if none exists or if the folders or
// the subfolder choice differ. Going from "My photographs" to "Both" keeps the current count, even
// a finished one, while going to the built-in pictures drops it.
void PhotosPage::recount()
{
    if (source_->checkedId() == kBuiltInPictures) {
        stopCounting();
        return;
    }
    const QStringList folders = SplitPhotoFolders(settings_.PhotoFolders);
    const bool subfolders = settings_.PhotoSubfolders;
    if (!counter_.state().counting || folders != countedFolders_ ||
        subfolders != countedSubfolders_) {
        counter_.start(folders, subfolders);
        countedFolders_ = folders;
        countedSubfolders_ = subfolders;
    }
    // Shown before the timer is considered, so a finished count appears at once and needs no poll.
    // If no thread could be started, the state is neither counting nor finished: the timer starts,
    // and its first tick stops it.
    showCount();
    if (!countPoll_.isActive() && !counter_.state().finished)
        countPoll_.start();
}

void PhotosPage::showCount()
{
    // One snapshot serves all the tests below. The counting thread stores the count before the
    // finished flag, and state() reads them in the opposite order, so a finished state carries the
    // final figure.
    const PhotoCounter::State state = counter_.state();
    if (!state.counting)
        count_->clear();
    else if (!state.finished)
        count_->setText(QStringLiteral("Looking for photographs..."));
    else if (state.count == 0)
        count_->setText(QStringLiteral("No photographs found"));
    else
        count_->setText(QStringLiteral("Photographs found: %1").arg(state.count));
    // The poll ends itself here; recount starts it again when there is something to wait for.
    if (state.finished || !state.counting)
        countPoll_.stop();
}
