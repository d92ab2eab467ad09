#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <sys/stat.h>

// File access of the user store. Failures throw StoreError (platform/store/StoreError.h)
// with a sentence that names the file and the system's reason.

// Larger files are refused as unreadable: no settings file grows this big, and reading one
// would hold up every start.
inline constexpr qint64 kMaxStoreFileBytes = 16 * 1024 * 1024;

// Which file a path names and in what state: any save, move or edit changes the stamp.
struct StoreFileStamp {
    bool known = false; // false when the path could not even be looked at
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const StoreFileStamp& other) const;
};

// The stamp of the file the path names now (symbolic links followed).
StoreFileStamp StampStoreFile(const QString& path);

struct StoreFileContent {
    std::optional<QByteArray> bytes; // nullopt: there is no file
    StoreFileStamp stamp;            // of the file the bytes were read from
};

// The file's content, read without ever blocking: anything but a regular file (a folder,
// a FIFO, a device) is not even opened. Throws when there is something at the path that is
// not a readable regular file or when the file is larger than kMaxStoreFileBytes.
StoreFileContent ReadStoreFile(const QString& path);

// The file a settings path stands for: the path itself, or the file its symbolic link (or
// chain of links) names, which need not exist yet.
struct StoreTarget {
    enum class Kind {
        Missing,     // nothing there (yet)
        Regular,     // a regular file
        Special,     // a folder, device, FIFO or socket
        Unreachable, // a link that cannot be followed (a loop, a chain too long, no access)
    };
    Kind kind = Kind::Missing;
    QString path;        // links followed; the settings path itself when Unreachable
    QString what;        // Special: "a FIFO", "a character device", ...; Unreachable: why
    bool linked = false; // the settings path is a symbolic link
    // The file lies in the settings path's own folder (always so when it is not linked).
    bool inSettingsFolder = false;
    bool folderExists = false; // the folder the file lies (or would lie) in exists
};
StoreTarget InspectStoreTarget(const QString& settingsPath);

// Creates the folder and its missing parents, each with mode 0700.
void EnsureStoreFolder(const QString& folder);

// Throws as for a folder without write permission when the file exists and its owner took
// away its write permission: the user asked for it to stay as it is.
void RefuseReadOnlyStoreFile(const QString& path);

// Replaces the file with the bytes so that the file is at every moment either the old or
// the new content: a temporary file "<path>.tmp-XXXXXX" in the same folder, written and
// fsynced, then renamed over the file, then the folder fsynced. The file gets mode 0600;
// missing folders are created with mode 0700. Throws, before it creates anything, when
// something other than a regular file is at the path. beforeRename (may be empty) runs with
// the temporary file's path just before the rename; if it throws, the temporary file is
// removed and the exception passes on with the old file untouched.
void WriteStoreFileAtomically(const QString& path, const QByteArray& bytes,
                              const std::function<void(const QString&)>& beforeRename = {});

// Removes the temporary files of saves that never finished ("<path>.tmp-XXXXXX"). Only for
// a caller that holds the store's lock, so that no save is under way.
void RemoveOrphanedStoreCopies(const QString& path);

// Renames the file to "<path>.broken-<yyyyMMdd-HHmmss>" (with "-N" added when that name is
// taken) and returns the new name; an empty result means there was no file to move. Throws
// rather than move anything but a regular file.
QString MoveStoreFileAside(const QString& path);
