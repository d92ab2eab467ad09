#pragma once

#include <QString>
#include <QStringList>

// A folder inside TempDir() that belongs to this process alone, for programs that unpack
// files under fixed names: two programs (or two copies of one) each get their own folder and so
// never replace or delete each other's files.
//
// The folder is "<prefix>-<pid>-XXXXXX", made with mkdtemp (mode 0700). Making it also clears
// away the folders of the same prefix whose process has died without cleaning up (killed from
// outside): their listed files are deleted and the folder removed when nothing else is in it.
class ProcessFolder {
public:
    // fileNames are the names (without folder) that the owner writes into the folder; only
    // these are ever deleted.
    ProcessFolder(QString prefix, QStringList fileNames);
    ~ProcessFolder() = default;
    ProcessFolder(const ProcessFolder&) = delete;
    ProcessFolder& operator=(const ProcessFolder&) = delete;

    // The folder as an absolute path ending in '/', made at the first call and made afresh
    // when it has vanished or is no longer private. Throws TempDirError when no private
    // folder can be had.
    QString ensure();

    // The folder last made by ensure() (empty before), without checking that it still exists.
    QString path() const { return path_; }

    // Deletes the listed files and then the folder itself. Absent files are passed over;
    // nothing here throws.
    void remove() noexcept;

private:
    void removeStaleFolders(const QString& parent) const noexcept;

    QString prefix_;
    QStringList fileNames_;
    QString path_;
};
