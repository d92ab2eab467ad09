#include "platform/process/SingleInstance.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A directory of this user (not a symlink when checked with lstat) that nobody else may write to,
// so nobody else can plant or hold a lock file in it.
bool IsOwnUnsharedFolder(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 022) == 0;
}

QByteArray RuntimeFolder()
{
    const QByteArray dir = qgetenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (!dir.startsWith('/') || ::stat(dir.constData(), &info) != 0 || !IsOwnUnsharedFolder(info))
        return {};
    return dir;
}

QByteArray HomeFolder()
{
    QByteArray home = qgetenv("HOME");
    if (!home.startsWith('/')) {
        const passwd* entry = ::getpwuid(::geteuid());
        home = entry != nullptr ? QByteArray(entry->pw_dir) : QByteArray();
    }
    return home.startsWith('/') ? home : QByteArray();
}

// Makes the folder (mode 0700) where missing; true when it then is one of ours alone.
bool MakeOwnFolder(const QByteArray& path)
{
    if (::mkdir(path.constData(), 0700) == 0)
        ::chmod(path.constData(), 0700);
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && IsOwnUnsharedFolder(info);
}

QByteArray StateFolder()
{
    QByteArray state = qgetenv("XDG_STATE_HOME");
    if (!state.startsWith('/')) {
        const QByteArray home = HomeFolder();
        if (home.isEmpty())
            return {};
        ::mkdir((home + "/.local").constData(), 0700);
        state = home + "/.local/state";
    }
    ::mkdir(state.constData(), 0700);
    const QByteArray folder = state + "/halverin";
    return MakeOwnFolder(folder) ? folder : QByteArray();
}

int OpenLockFile(const QString& name)
{
    const QByteArray folder = SingleInstance::LockFolder();
    if (folder.isEmpty())
        return -1;
    const QByteArray path = folder + '/' + QFile::encodeName(name);
    return ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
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

QByteArray SingleInstance::LockFolder()
{
    const QByteArray runtime = RuntimeFolder();
    return runtime.isEmpty() ? StateFolder() : runtime;
}

SingleInstance::SingleInstance(const QString& name)
{
    const int fd = OpenLockFile(name);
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
