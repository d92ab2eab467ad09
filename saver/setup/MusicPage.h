#pragma once

#include <QHash>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class FolderListModel;
class FolderListView;
struct SaverSettings;

// The Music page: music on or off, and the folder of the user's own MIDI files, chosen with
// the box of places where folders start (the root, the home folder, mounted disks and
// media) and the folder list below it.
class MusicPage : public QWidget {
    Q_OBJECT
public:
    MusicPage(SaverSettings& settings, QWidget* parent, QStringList places = {});

    void showPlayMusic();
    // Opens the list at MusicDir when that folder exists, and stores the list's own form of
    // its path; otherwise the list stays where it is and MusicDir keeps its value.
    void showMusicFolder();

    // Shows folder (the place box follows) without writing MusicDir.
    void openFolder(const QString& folder);
    const QString& currentFolder() const { return current_; }

private:
    void folderChosen(const QString& folder); // the user opened a folder
    void placeChosen(int index);              // the user chose a place

    SaverSettings& settings_;
    QCheckBox* playMusic_;
    QComboBox* places_;
    FolderListView* folders_;
    FolderListModel* model_;
    QString current_;
    QHash<QString, QString> lastFolderOfPlace_;
};
