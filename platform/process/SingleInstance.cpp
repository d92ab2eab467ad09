#include "platform/process/SingleInstance.h"

#include "common/TempDir.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int OpenLockFile(const QString& name)
{
    try {
        const QByteArray path = QFile::encodeName(TempDir() + name);
        return ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } catch (const TempDirError&) {
        return -1;
    }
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
