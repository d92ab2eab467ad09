#include "common/TempDir.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A per-process folder whose holder is missing or empty is taken for one still being set up by its
// maker until it is this old.
constexpr time_t kHolderlessGraceSeconds = 60;
constexpr char kHolderName[] = ".holder";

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

QByteArray PerProcessPrefix(const QByteArray& uid) { return "halverin-" + uid + '-'; }

// Removes every entry of an open folder (a per-process folder holds plain files only).
void EmptyFolder(int folderFd)
{
    const int listFd = ::dup(folderFd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (dir == nullptr) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Removes the per-process folders of this user under parent that no live process holds.
void RemoveAbandonedFolders(const QByteArray& parent, const QByteArray& uid, const QByteArray& keep)
{
    const int parentFd = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return;
    DIR* dir = ::fdopendir(::dup(parentFd));
    if (dir == nullptr) {
        ::close(parentFd);
        return;
    }
    const QByteArray prefix = PerProcessPrefix(uid);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(prefix) || name.size() != prefix.size() + 6 ||
            JoinPath(parent, name) == keep)
            continue;
        const int folderFd =
            ::openat(parentFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folderFd < 0)
            continue;
        struct stat info {};
        bool abandoned = false;
        int holderFd = -1;
        if (::fstat(folderFd, &info) == 0 && IsPrivate(info)) {
            // The maker creates the holder, locks it and only then writes its process id into
            // it: an empty or missing holder may belong to a folder still being set up.
            const bool old = std::time(nullptr) - info.st_mtime > kHolderlessGraceSeconds;
            holderFd = ::openat(folderFd, kHolderName, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            struct stat holder {};
            if (holderFd >= 0)
                abandoned = ::flock(holderFd, LOCK_EX | LOCK_NB) == 0 &&
                            ::fstat(holderFd, &holder) == 0 && (holder.st_size > 0 || old);
            else
                abandoned = errno == ENOENT && old;
        }
        if (abandoned) {
            EmptyFolder(folderFd);
            ::unlinkat(parentFd, entry->d_name, AT_REMOVEDIR);
        }
        if (holderFd >= 0)
            ::close(holderFd);
        ::close(folderFd);
    }
    ::closedir(dir);
    ::close(parentFd);
}

// The per-process folder, remembered with the parent it was made under and the descriptor
// that holds its lock.
struct PerProcessFolder {
    QByteArray parent;
    QByteArray path;
    int holderFd = -1;
    bool wanted = false; // UseOwnTempDir was called

    void release() noexcept
    {
        if (!path.isEmpty() && IsPrivateDirectory(path)) {
            const int folderFd =
                ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (folderFd >= 0) {
                EmptyFolder(folderFd);
                ::close(folderFd);
            }
            ::rmdir(path.constData());
        }
        if (holderFd >= 0)
            ::close(holderFd);
        holderFd = -1;
        path.clear();
        parent.clear();
    }
};

std::mutex folderMutex;
PerProcessFolder perProcess;

QByteArray PerProcessUnder(const QByteArray& parent, const QByteArray& uid)
{
    const std::lock_guard lock(folderMutex);
    if (perProcess.parent == parent && !perProcess.path.isEmpty() &&
        IsPrivateDirectory(perProcess.path))
        return perProcess.path;
    perProcess.release();
    RemoveAbandonedFolders(parent, uid, {});
    QByteArray pattern = JoinPath(parent, PerProcessPrefix(uid) + "XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr || !IsPrivateDirectory(pattern))
        return {};
    const QByteArray holder = JoinPath(pattern, kHolderName);
    const int fd =
        ::open(holder.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(holder.constData());
        ::rmdir(pattern.constData());
        return {};
    }
    const QByteArray pid = QByteArray::number(::getpid()) + '\n';
    [[maybe_unused]] const ssize_t written = ::write(fd, pid.constData(), size_t(pid.size()));
    perProcess.parent = parent;
    perProcess.path = pattern;
    perProcess.holderFd = fd;
    return pattern;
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
        ownWanted = perProcess.wanted;
    }
    if (!ownWanted) {
        // EEXIST is fine: the check below decides whether an existing entry may be used. A
        // folder made here gets exactly 0700 whatever the umask.
        if (::mkdir(preferred.constData(), 0700) == 0)
            ::chmod(preferred.constData(), 0700);
        if (IsPrivateDirectory(preferred))
            return AsFolderText(preferred);
    }

    const QByteArray fresh = PerProcessUnder(parent, uid);
    if (!fresh.isEmpty())
        return AsFolderText(fresh);
    throw TempDirError("no private temporary folder under " + parent.toStdString());
}

void UseOwnTempDir(bool own)
{
    const std::lock_guard lock(folderMutex);
    perProcess.wanted = own;
}

void RemoveOwnTempDir() noexcept
{
    const std::lock_guard lock(folderMutex);
    perProcess.release();
}
