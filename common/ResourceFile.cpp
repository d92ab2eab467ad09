/*
 * Replaces a file on disk with the bytes of an embedded resource. The old entry is removed before
 * the resource and its type are checked, so an early return writes nothing new. Failures to
 * create, write or close the new file end in MediaError.
 */
#include "common/ResourceFile.h"

#include "common/Trace.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QResource>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsWrittenType(const QString& type)
{
    return type == u"PNG" || type == u"JPG" || type == u"BMP" || type == u"MID";
}

// Clears a read-only mode and removes whatever is at path; all failures are ignored.
void RemoveExisting(const QString& fileName, const QByteArray& path)
{
    // lstat looks at a symlink itself, so even a dangling one is found and unlinked, leaving its
    // target alone.
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return;
    Trace(QStringLiteral("file exists ") + fileName);
    // chmod follows symlinks, so only a regular file gets its owner write bit back.
    if (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0)
        ::chmod(path.constData(), (info.st_mode & 07777) | S_IWUSR);
    ::unlink(path.constData());
}

[[noreturn]] void Fail(const char* what, const QByteArray& path, int error)
{
    throw MediaError(std::string(what) + " " + path.toStdString() + ": " + std::strerror(error));
}

bool WriteAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        // write may take fewer bytes than asked: when 4 of 10 are taken, the next pass offers the
        // other 6.
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

void WriteFile(const QByteArray& path, const QByteArray& bytes)
{
    const int fd =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        Fail("cannot create", path, errno);
    const bool written = WriteAll(fd, bytes.constData(), bytes.size());
    // Each errno is saved at once, because the later close and unlink may overwrite it. The
    // descriptor is closed even after a failed write, whose error then takes precedence over that
    // of close.
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    const int closeError = errno;
    if (written && closed)
        return;
    ::unlink(path.constData());
    Fail("cannot write", path, written ? closeError : writeError);
}

} // namespace

void ExtractResourceToFile(const QString& resourceName, const QString& fileName,
                           const QString& resourceType)
{
    const QByteArray path = QFile::encodeName(fileName);
    RemoveExisting(fileName, path);

    const QString resourcePath = QStringLiteral(":/") + resourceType + u'/' + resourceName;
    if (!QFileInfo(resourcePath).isFile()) // missing, or a folder of resources
        return;
    const QResource resource(resourcePath);
    if (!IsWrittenType(resourceType))
        return;
    WriteFile(path, resource.uncompressedData());
}
