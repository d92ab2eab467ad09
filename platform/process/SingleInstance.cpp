#include "platform/process/SingleInstance.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A directory of this user that nobody else may enter, so nobody else can plant, open or hold
// a lock file in it.
bool IsPrivateFolder(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// The path when lstat shows a private folder there (a symlink never passes).
bool IsPrivateFolderAt(const QByteArray& path)
{
    struct stat info {};
    return path.startsWith('/') && ::lstat(path.constData(), &info) == 0 && IsPrivateFolder(info);
}

// The home folder of the password entry of `uid`; empty when there is none.
QByteArray PasswdHome(uid_t uid)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(std::size_t(size > 0 ? size : 4096));
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        return error == 0 && found != nullptr ? QByteArray(found->pw_dir) : QByteArray();
    }
}

// HOME/.local/state/halverin, each step made with mode 0700 where missing.
QByteArray HomeLockFolder(const QByteArray& home)
{
    if (!home.startsWith('/') || home == "/")
        return {};
    const QByteArray folder = home + "/.local/state/halverin";
    for (const QByteArray& step : {home + "/.local", home + "/.local/state", folder})
        ::mkdir(step.constData(), 0700);
    return IsPrivateFolderAt(folder) ? folder : QByteArray();
}

// Opens (making it where missing) the lock file in the folder, checking the folder on the
// descriptor actually opened so that nothing swapped in after LockFolder() looked is used.
int OpenLockFile(const QByteArray& folder, const QString& name)
{
    if (folder.isEmpty())
        return -1;
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return -1;
    struct stat info {};
    int fd = -1;
    if (::fstat(dir, &info) == 0 && IsPrivateFolder(info))
        fd = ::openat(dir, QFile::encodeName(name).constData(),
                      O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    ::close(dir);
    if (fd >= 0 &&
        (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

int LockExclusively(int fd)
{
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

} // namespace

SingleInstance::Places SingleInstance::Places::OfThisUser()
{
    const uid_t uid = ::geteuid();
    return {"/run/user/" + QByteArray::number(uid), PasswdHome(uid)};
}

QByteArray SingleInstance::LockFolder(const Places& places)
{
    if (IsPrivateFolderAt(places.runtimeFolder))
        return places.runtimeFolder;
    return HomeLockFolder(places.home);
}

SingleInstance::SingleInstance(const QString& name, const QByteArray& folder)
{
    const int fd = OpenLockFile(folder, name);
    if (fd < 0)
        return;
    const int error = LockExclusively(fd);
    if (error == 0) {
        fd_ = fd;
        outcome_ = Outcome::Acquired;
        return;
    }
    ::close(fd);
    outcome_ = error == EWOULDBLOCK ? Outcome::HeldElsewhere : Outcome::Unavailable;
}

SingleInstance::~SingleInstance() { close(); }

void SingleInstance::close()
{
    if (fd_ < 0)
        return;
    // Closing the only descriptor of the open file releases the flock.
    ::close(fd_);
    fd_ = -1;
}
