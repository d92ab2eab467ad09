#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A folder that belongs to this process alone, for files written under fixed names: two
// programs (or two copies of one) each get their own folder and so never replace or delete
// each other's files.
//
// The folder is "<family>-XXXXXX", or "<family>-<pid>-XXXXXX" where the name carries the
// process id (it helps a person find a process's folder; it decides nothing), made with
// mkdtemp (mode 0700). It holds a lock file ".holder" that the process keeps locked for as long
// as it holds the folder, with its process id written in: the lock goes with the process
// however it ends, so a later run tells an abandoned folder from a live one whatever became of
// the number (reused by another process, or one in another PID namespace). Making a folder
// first clears away the abandoned ones of the family under the same parent; one whose holder is
// missing or empty is taken for one still being set up until it is a minute old.
class ProcessFolder {
public:
    struct Naming {
        QString family;
        bool withProcessId = false;
    };
    // What goes with a folder, this process's or an abandoned one: with fileNames (names without
    // folder) only these files, a folder that holds anything else staying; without, everything.
    ProcessFolder(Naming naming, QStringList fileNames = {});
    ~ProcessFolder(); // the lock is given up; the folder stays
    ProcessFolder(const ProcessFolder&) = delete;
    ProcessFolder& operator=(const ProcessFolder&) = delete;

    // The folder inside TempDir(), as an absolute path ending in '/'. Throws TempDirError when
    // no private folder can be had.
    QString ensure();

    // The folder under parent (a private folder, without a trailing '/'), made at the first
    // call and made afresh when it has vanished, is no longer private, was removed or the
    // parent changed (the old one removed then). Empty when no private folder can be made.
    QByteArray ensureUnder(const QByteArray& parent);

    // The folder last made (ending in '/'; empty before), without checking that it still exists.
    QString path() const;

    // Deletes what the folder holds (see fileNames), removes the folder itself and gives up its
    // lock; a folder no longer held is left alone. Nothing here throws.
    void remove() noexcept;

private:
    QByteArray pattern(const QByteArray& parent) const;
    bool isFamilyName(const QByteArray& name) const;
    void removeAbandonedFolders(const QByteArray& parent) const noexcept;
    void clear(int folderFd) const noexcept;

    Naming naming_;
    QStringList fileNames_;
    QByteArray parent_;
    QByteArray path_;
    int holderFd_ = -1;
};
