#include "platform/store/UserStoreFile.h"

#include "platform/store/UserStore.h"

#include <QDateTime>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const QString& what, const QString& path, int error)
{
    throw StoreError(QStringLiteral("%1 \"%2\": %3")
                         .arg(what, path, QString::fromLocal8Bit(strerror(error)))
                         .toStdString());
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    // Closes now and reports the result, since close can report a failed delayed write.
    int close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// Creates the folder and its missing parents, each with mode 0700.
void ensureFolder(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat info {};
    if (::stat(native.constData(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            fail(QStringLiteral("Cannot create the settings folder"), folder, ENOTDIR);
        return;
    }
    const QString parent = QFileInfo(folder).path();
    if (parent != folder)
        ensureFolder(parent);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        fail(QStringLiteral("Cannot create the settings folder"), folder, errno);
}

void writeAll(int fd, const QByteArray& bytes, const QString& path)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("Cannot write the settings file"), path, errno);
        }
        data += written;
        left -= written;
    }
}

void syncFolder(const QString& folder)
{
    FileDescriptor fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get()); // the rename is done; a folder that cannot be synced changes nothing
}

} // namespace

std::optional<QByteArray> ReadStoreFile(const QString& path)
{
    FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        fail(QStringLiteral("Cannot read the settings file"), path, errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        fail(QStringLiteral("Cannot read the settings file"), path, errno);
    if (!S_ISREG(info.st_mode))
        fail(QStringLiteral("Cannot read the settings file"), path, EISDIR);

    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("Cannot read the settings file"), path, errno);
        }
        if (got == 0)
            return bytes;
        bytes.append(buffer, got);
    }
}

void WriteStoreFileAtomically(const QString& path, const QByteArray& bytes,
                              const std::function<void(const QString&)>& beforeRename)
{
    const QString folder = QFileInfo(path).path();
    ensureFolder(folder);

    QByteArray nameTemplate = QFile::encodeName(path) + ".tmp-XXXXXX";
    FileDescriptor fd(::mkostemp(nameTemplate.data(), O_CLOEXEC));
    if (fd.get() < 0)
        fail(QStringLiteral("Cannot create a file in the settings folder"), folder, errno);
    const QString temporary = QFile::decodeName(nameTemplate);

    // Whatever goes wrong from here on, the half-made file must not stay behind.
    struct RemoveUnlessRenamed {
        QByteArray name;
        bool renamed = false;
        ~RemoveUnlessRenamed()
        {
            if (!renamed)
                ::unlink(name.constData());
        }
    } cleanup{nameTemplate};

    if (::fchmod(fd.get(), 0600) != 0)
        fail(QStringLiteral("Cannot protect the settings file"), temporary, errno);
    writeAll(fd.get(), bytes, temporary);
    if (::fsync(fd.get()) != 0)
        fail(QStringLiteral("Cannot write the settings file"), temporary, errno);
    if (fd.close() != 0)
        fail(QStringLiteral("Cannot write the settings file"), temporary, errno);

    if (beforeRename)
        beforeRename(temporary);

    if (::rename(nameTemplate.constData(), QFile::encodeName(path).constData()) != 0)
        fail(QStringLiteral("Cannot replace the settings file"), path, errno);
    cleanup.renamed = true;
    syncFolder(folder);
}

QString MoveStoreFileAside(const QString& path)
{
    const QString stem = path + QStringLiteral(".broken-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QByteArray from = QFile::encodeName(path);
    for (int attempt = 0;; ++attempt) {
        const QString target = attempt == 0 ? stem : stem + QStringLiteral("-%1").arg(attempt);
        const QByteArray to = QFile::encodeName(target);
        // Never replace an earlier copy: it may be the only one left of older settings.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno == EEXIST)
            continue;
        if (errno == EINVAL && !QFileInfo::exists(target)) {
            // A file system without no-replace renames: check, then rename.
            if (::rename(from.constData(), to.constData()) == 0)
                return target;
        }
        if (errno == ENOENT)
            return {};
        fail(QStringLiteral("Cannot move the unreadable settings file aside"), path, errno);
    }
}
