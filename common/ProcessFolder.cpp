#include "common/ProcessFolder.h"

#include "common/TempDir.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

// Whether the process that made a folder named "<prefix>-<pid>-XXXXXX" is gone.
bool OwnerIsGone(const QString& name, const QString& prefix)
{
    const QStringList parts = name.mid(prefix.size() + 1).split(u'-');
    if (parts.size() != 2)
        return false;
    bool ok = false;
    const long pid = parts[0].toLong(&ok);
    if (!ok || pid <= 0 || pid == long(::getpid()))
        return false;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

void DeleteFiles(const QByteArray& folder, const QStringList& names) noexcept
{
    for (const QString& name : names)
        ::unlink((folder + '/' + QFile::encodeName(name)).constData());
}

} // namespace

ProcessFolder::ProcessFolder(QString prefix, QStringList fileNames)
    : prefix_(std::move(prefix)), fileNames_(std::move(fileNames))
{}

QString ProcessFolder::ensure()
{
    if (!path_.isEmpty() && IsPrivateDirectory(QFile::encodeName(path_)))
        return path_;
    const QString parent = TempDir();
    removeStaleFolders(parent);
    QByteArray pattern =
        QFile::encodeName(parent + prefix_ + QStringLiteral("-%1-XXXXXX").arg(::getpid()));
    if (::mkdtemp(pattern.data()) == nullptr || !IsPrivateDirectory(pattern))
        throw TempDirError("cannot make a folder in " + parent.toStdString());
    path_ = QFile::decodeName(pattern) + u'/';
    return path_;
}

void ProcessFolder::remove() noexcept
{
    if (path_.isEmpty())
        return;
    try {
        QByteArray folder = QFile::encodeName(path_);
        folder.chop(1);
        DeleteFiles(folder, fileNames_);
        ::rmdir(folder.constData());
    } catch (...) {
        // Nothing more can be done; the files stay behind.
    }
}

void ProcessFolder::removeStaleFolders(const QString& parent) const noexcept
{
    try {
        const QStringList entries = QDir(parent).entryList(
            {prefix_ + QStringLiteral("-*")}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
        for (const QString& name : entries) {
            const QByteArray folder = QFile::encodeName(parent + name);
            if (!OwnerIsGone(name, prefix_) || !IsPrivateDirectory(folder))
                continue;
            DeleteFiles(folder, fileNames_);
            ::rmdir(folder.constData()); // fails, and keeps the folder, when anything else is in it
        }
    } catch (...) {
        // A folder left behind costs a little space and nothing else.
    }
}
