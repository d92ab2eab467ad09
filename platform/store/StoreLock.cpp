/*
 * Takes an exclusive flock on a folder in the constructor, waiting as long as needed, and gives it
 * up in the destructor.
 */
#include "platform/store/StoreLock.h"

#include "platform/store/StoreError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

StoreLock::StoreLock(const QString& folder)
{
    fd_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Throwing here skips the destructor, so close never sees a negative descriptor.
    if (fd_ < 0)
        throw StoreError(QStringLiteral("Cannot lock the settings folder \"%1\": %2")
                             .arg(folder, QString::fromLocal8Bit(strerror(errno)))
                             .toStdString());
    int result;
    do
        result = ::flock(fd_, LOCK_EX);
    while (result != 0 && errno == EINTR);
    held_ = result == 0;
}

StoreLock::~StoreLock()
{
    // Closing the only descriptor of the open folder releases the lock.
    ::close(fd_);
}
