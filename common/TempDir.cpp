#include "common/TempDir.h"

#include "common/ProcessFolder.h"

#include <QByteArray>
#include <QFile>

#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray WithoutTrailingSlashes(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

QByteArray JoinPath(const QByteArray& parent, const QByteArray& name)
{
    return parent.endsWith('/') ? parent + name : parent + '/' + name;
}

bool IsPrivate(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// XDG_RUNTIME_DIR is usable when it names an absolute directory of this user.
QByteArray UsableRuntimeDir()
{
    const QByteArray dir = qgetenv("XDG_RUNTIME_DIR");
    if (!dir.startsWith('/'))
        return {};
    struct stat info {};
    if (::stat(dir.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return {};
    return WithoutTrailingSlashes(dir);
}

QByteArray TmpParent()
{
    const QByteArray dir = qgetenv("TMPDIR");
    return dir.startsWith('/') ? WithoutTrailingSlashes(dir) : QByteArray("/tmp");
}

// The per-process folder, "halverin-UID-XXXXXX" under the parent of the preferred folder.
struct PerProcessFolder {
    explicit PerProcessFolder(const QByteArray& uid)
        : folder({QStringLiteral("halverin-") + QString::fromLatin1(uid), false})
    {}
    ProcessFolder folder;
    bool wanted = false; // UseOwnTempDir was called
};

std::mutex folderMutex;

// Never destroyed, so that an exit-time handler that runs after the static objects have gone
// still finds it. Guarded by folderMutex.
PerProcessFolder& PerProcess()
{
    static auto* perProcess =
        new PerProcessFolder(QByteArray::number(static_cast<qulonglong>(::geteuid())));
    return *perProcess;
}

QString AsFolderText(const QByteArray& path) { return QFile::decodeName(path) + u'/'; }

} // namespace

bool IsPrivateDirectory(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && IsPrivate(info);
}

QString TempDir()
{
    const QByteArray uid = QByteArray::number(static_cast<qulonglong>(::geteuid()));
    QByteArray parent = UsableRuntimeDir();
    QByteArray preferred;
    if (!parent.isEmpty()) {
        preferred = JoinPath(parent, "halverin");
    } else {
        parent = TmpParent();
        preferred = JoinPath(parent, "halverin-" + uid);
    }

    bool ownWanted = false;
    {
        const std::lock_guard lock(folderMutex);
        ownWanted = PerProcess().wanted;
    }
    if (!ownWanted) {
        // EEXIST is fine: the check below decides whether an existing entry may be used. A
        // folder made here gets exactly 0700 whatever the umask.
        if (::mkdir(preferred.constData(), 0700) == 0)
            ::chmod(preferred.constData(), 0700);
        if (IsPrivateDirectory(preferred))
            return AsFolderText(preferred);
    }

    QByteArray fresh;
    {
        const std::lock_guard lock(folderMutex);
        fresh = PerProcess().folder.ensureUnder(parent);
    }
    if (!fresh.isEmpty())
        return AsFolderText(fresh);
    throw TempDirError("no private temporary folder under " + parent.toStdString());
}

void UseOwnTempDir(bool own)
{
    const std::lock_guard lock(folderMutex);
    PerProcess().wanted = own;
}

void RemoveOwnTempDir() noexcept
{
    const std::lock_guard lock(folderMutex);
    PerProcess().folder.remove();
}
