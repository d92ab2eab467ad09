#pragma once

#include <QString>
#include <QStringList>

// The PhotoFolders setting holds one folder or several in one string. Folders are separated by
// a colon, as in PATH; a colon or a backslash inside a folder's name is written with a
// backslash before it, so that every name a folder can have is kept exactly.
QStringList SplitPhotoFolders(const QString& stored);
QString JoinPhotoFolders(const QStringList& folders);

// The user's Pictures folder: XDG_PICTURES_DIR of user-dirs.dirs (as `xdg-user-dir PICTURES`
// reads it), else ~/Pictures.
QString DefaultPhotoFolder();
