#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The rows of the Music page's folder list: the chain of folders from the chosen place down
// to the current folder (shown open), then the current folder's subfolders (shown closed),
// each one step further indented.
struct FolderRow {
    // What the row shows: the place's full path for the first row, else the folder's name;
    // bytes that are not UTF-8 shown as replacement characters.
    QString name;
    QString path; // the folder's full path, exact
    int depth = 0;
    bool open = false; // part of the chain (an open folder) rather than a subfolder
    bool operator==(const FolderRow&) const = default;
};

// A folder's full path in the list's own form: absolute, cleaned, without a trailing '/'
// except for the root "/".
QString FolderPathForm(const QString& path);

// Paths and names here are in the lossless form of common/FileNameText: a folder whose name
// is not UTF-8 is listed, shown with replacement characters, and chosen by its exact bytes.

// The visible subfolders of folder (links to folders included), sorted by name: hidden ones
// (names beginning with '.') are left out; a folder that cannot be read has none.
QStringList VisibleSubfolders(const QString& folder);

// Whether path names a folder (or a link to one).
bool IsFolder(const QString& path);

// The rows for current below place. A current folder outside place starts the chain at "/".
std::vector<FolderRow> FolderRows(const QString& place, const QString& current);

// One mounted file system as the system lists it.
struct MountedVolume {
    QString rootPath;
    QByteArray fileSystemType;
    QByteArray device;
};

// The places where folders start, for the drive box: "/", the home folder, then the mounted
// file systems a user would pick from (removable media, other disks), sorted, without the
// system's own mounts (/proc, /sys, /dev, /run, /boot and the like, memory and pseudo file
// systems).
QStringList FolderPlaces(const QString& home, const std::vector<MountedVolume>& volumes);

// The places of this machine.
QStringList MachineFolderPlaces();

// Whether folder is place or lies below it (both in the list's path form).
bool FolderLiesIn(const QString& folder, const QString& place);

// Of the places, the one a folder lies in: the longest place that is the folder or one of
// its parents ("/" when no other one fits).
QString PlaceOf(const QString& folder, const QStringList& places);
