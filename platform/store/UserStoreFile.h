#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// File access of the user store. Failures throw StoreError (platform/UserStore.h) with a
// sentence that names the file and the system's reason.

// The file's content; nullopt when it does not exist. Any other failure to read it (a
// folder in its place, no permission) throws.
std::optional<QByteArray> ReadStoreFile(const QString& path);

// Replaces the file with the bytes so that the file is at every moment either the old or
// the new content: a temporary file in the same folder, written and fsynced, then renamed
// over the file, then the folder fsynced. The file gets mode 0600; missing folders are
// created with mode 0700. beforeRename (may be empty) runs with the temporary file's path
// just before the rename; if it throws, the temporary file is removed and the exception
// passes on with the old file untouched.
void WriteStoreFileAtomically(const QString& path, const QByteArray& bytes,
                              const std::function<void(const QString&)>& beforeRename = {});

// Renames the file to "<path>.broken-<yyyyMMdd-HHmmss>" (with "-N" added when that name is
// taken) and returns the new name; an empty result means there was no file to move.
QString MoveStoreFileAside(const QString& path);
