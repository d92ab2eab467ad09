#pragma once

#include "saver/setup/PhotoCounter.h"

#include <QTimer>
#include <QWidget>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
struct SaverSettings;

// The Photos page: where the show's pictures come from (the built-in pictures, the user's
// photographs, both), the list of photograph folders, whether their subfolders count, how a
// photograph meets the screen, its backdrop and caption, and how many photographs the folders
// hold, counted in the background while the list is edited. Controls that do not apply to the
// choices made are disabled.
class PhotosPage : public QWidget {
    Q_OBJECT
public:
    PhotosPage(SaverSettings& settings, QWidget* parent);

    // Test seam: what "Add folder..." asks the user (a folder chooser by default); an empty
    // answer adds nothing.
    void setFolderChooser(std::function<QString()> chooser) { chooseFolder_ = std::move(chooser); }
    // Test seam: runs on the counting thread before each count begins.
    void setCountGate(std::function<void()> gate) { counter_.setStartGate(std::move(gate)); }

    // Fills every control from the settings and counts their folders when photographs are
    // shown (a count of the same folders already under way goes on).
    void showPhotoChoices();
    // Ends the count (without waiting for it).
    void stopCounting();

private:
    QString askForFolder();
    void addFolder();
    void removeFolder();
    void storeFolders();
    void updateEnabled();
    void recount();
    void showCount();

    SaverSettings& settings_;
    std::function<QString()> chooseFolder_;
    QButtonGroup* source_;
    QListWidget* folders_;
    QPushButton* add_;
    QPushButton* remove_;
    QCheckBox* subfolders_;
    QButtonGroup* fit_;
    QCheckBox* backdrop_;
    QCheckBox* captions_;
    QLabel* count_;

    PhotoCounter counter_;
    QStringList countedFolders_; // what counter_ counts, when it counts
    bool countedSubfolders_ = false;
    QTimer countPoll_;
};
