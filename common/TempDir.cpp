#include "common/TempDir.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstdlib>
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

// A directory that is ours alone: lstat (so a symlink never passes), owned by the effective
// user, no permission bits for group or others.
bool IsPrivateDirectory(const QByteArray& path)
{
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return false;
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

// The fallback folder made by mkdtemp, remembered with the parent it was made under.
struct Fallback
{
    QByteArray parent;
    QByteArray path;
};

std::mutex fallbackMutex;
Fallback fallback;

QByteArray FallbackUnder(const QByteArray& parent, const QByteArray& uid)
{
    const std::lock_guard lock(fallbackMutex);
    if (fallback.parent == parent && !fallback.path.isEmpty() && IsPrivateDirectory(fallback.path))
        return fallback.path;
    QByteArray pattern = JoinPath(parent, "halverin-" + uid + "-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr || !IsPrivateDirectory(pattern))
        return {};
    fallback = {parent, pattern};
    return pattern;
}

QString AsFolderText(const QByteArray& path) { return QFile::decodeName(path) + u'/'; }

} // namespace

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

    // EEXIST is fine: the check below decides whether an existing entry may be used. A folder
    // made here gets exactly 0700 whatever the umask.
    if (::mkdir(preferred.constData(), 0700) == 0)
        ::chmod(preferred.constData(), 0700);
    if (IsPrivateDirectory(preferred))
        return AsFolderText(preferred);

    const QByteArray fresh = FallbackUnder(parent, uid);
    if (!fresh.isEmpty())
        return AsFolderText(fresh);
    throw TempDirError("no private temporary folder under " + parent.toStdString());
}
