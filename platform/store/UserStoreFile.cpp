/*
 * Does the store's disk work through POSIX calls: stamps that tell whether a file changed, a read
 * within a size limit, a walk along links to the file really meant, and a replacement in one step.
 * UserStore::Change makes the folder, takes the lock, inspects the target, refuses a read-only
 * file, tidies leftover temporary copies, moves an unreadable file aside and then writes. No state
 * is kept between calls, so each looks at the disk afresh. Reading and writing report failure by
 * StoreError, while the inspection and the stamp carry it in their results.
 */
#include "platform/store/UserStoreFile.h"

#include "platform/store/StoreError.h"

#include <QDateTime>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The error number is a parameter, not errno read here, so that callers can also pass a code such
// as ENOTDIR or EFBIG where no system call failed.
[[noreturn]] void fail(const QString& what, const QString& path, int error)
{
    throw StoreError(QStringLiteral("%1 \"%2\": %3")
                         .arg(what, path, QString::fromLocal8Bit(strerror(error)))
                         .toStdString());
}

// How a message names a file that is not a regular one.
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    return QStringLiteral("a special file");
}

[[noreturn]] void failNotRegular(const QString& what, const QString& path, mode_t mode)
{
    throw StoreError(QStringLiteral("%1 \"%2\": it is %3, not a regular file.")
                         .arg(what, path, kindOf(mode))
                         .toStdString());
}

// Owns one descriptor, so that a throw between open and close does not leak it. A negative number
// means there is nothing to close. Copies are forbidden because two owners would close the same
// number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Closes now and reports the result, since close can report a failed delayed write.
    int close()
    {
        const int result = ::close(fd_);
        // Forgotten even when close failed: the number may already belong to another open file,
        // which the destructor would then close.
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

StoreFileStamp stampOf(const struct stat& info)
{
    StoreFileStamp stamp;
    stamp.known = true;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modified = info.st_mtim;
    // The change time is kept beside the modification time because a program can set the latter
    // back to an old value, while the system moves the former on by itself.
    stamp.changed = info.st_ctim;
    return stamp;
}

// The folder part of a path as written (no link or ".." resolved).
QString folderOf(const QString& path)
{
    // Without a slash the folder is "."; "/user.reg" gives "/", and "/a/user.reg" gives "/a".
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

constexpr QLatin1StringView kTemporarySuffix(".tmp-");
constexpr int kTemporaryUniqueLength = 6; // the XXXXXX of mkostemp

// "<file>.tmp-" and six letters or digits, as mkostemp makes them.
bool isTemporaryCopyName(QStringView name, QStringView fileName)
{
    // The exact length is checked first: for "user.reg" it is 8 + 5 + 6 = 19 characters. This
    // keeps the prefix, the suffix and the six last characters from overlapping.
    if (name.size() != fileName.size() + kTemporarySuffix.size() + kTemporaryUniqueLength ||
        !name.startsWith(fileName) || !name.mid(fileName.size()).startsWith(kTemporarySuffix))
        return false;
    // The range test comes before isalnum, which is only defined for values that fit an unsigned
    // char.
    for (QChar c : name.right(kTemporaryUniqueLength))
        if (c.unicode() > 0x7f || !isalnum(c.unicode()))
            return false;
    return true;
}

// Creates the folder and its missing parents, each with mode 0700.
void ensureFolder(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat info {};
    // stat follows links, so a link to a folder counts as the folder. When stat fails for whatever
    // reason, the mkdir below decides and supplies the error to report.
    if (::stat(native.constData(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            fail(QStringLiteral("Cannot create the settings folder"), folder, ENOTDIR);
        return;
    }
    // Parents are made first, since mkdir creates one level only. The recursion stops where
    // folderOf returns its own argument, as it does for "/" and ".".
    const QString parent = folderOf(folder);
    if (parent != folder)
        ensureFolder(parent);
    // EEXIST is accepted because another process may have made the folder since the stat above.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        fail(QStringLiteral("Cannot create the settings folder"), folder, errno);
}

void writeAll(int fd, const QByteArray& bytes, const QString& path)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // One write call may take fewer bytes than offered, so the loop goes on from where it stopped;
    // a signal before anything was written just repeats the call.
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
    // A rename is an entry in the folder, so the folder itself needs an fsync for the new name to
    // outlast a crash.
    FileDescriptor fd(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get()); // the rename is done; a folder that cannot be synced changes nothing
}

} // namespace

// An unknown stamp equals nothing, not even itself, so a reader that could not look at the file
// tries again each time. Two stamps of a missing file are equal without their other fields being
// compared.
bool StoreFileStamp::operator==(const StoreFileStamp& other) const
{
    auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return known && other.known && exists == other.exists &&
           (!exists || (device == other.device && inode == other.inode && size == other.size &&
                        same(modified, other.modified) && same(changed, other.changed)));
}

StoreFileStamp StampStoreFile(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        StoreFileStamp stamp;
        // A missing file is a definite answer that can be compared later. Another error, such as
        // EACCES, says nothing about the file and leaves the stamp unknown.
        stamp.known = errno == ENOENT || errno == ENOTDIR;
        return stamp;
    }
    return stampOf(info);
}

// Reads the whole file and returns it with the stamp of the very file that was opened. A missing
// file gives no bytes at all, which differs from an empty file, whose byte array is present but
// empty.
StoreFileContent ReadStoreFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const QString cannotRead = QStringLiteral("Cannot read the settings file");
    // Look before opening: opening a device may do something, and opening a FIFO waits
    // for a writer.
    struct stat info {};
    if (::stat(native.constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {std::nullopt, StampStoreFile(path)};
        fail(cannotRead, path, errno);
    }
    // Captures info by reference, so each call judges what the latest stat or fstat put there. A
    // file of exactly the limit passes.
    const auto refuseAllButRegular = [&] {
        if (!S_ISREG(info.st_mode))
            failNotRegular(cannotRead, path, info.st_mode);
        if (info.st_size > kMaxStoreFileBytes)
            fail(cannotRead, path, EFBIG);
    };
    refuseAllButRegular();

    // O_NONBLOCK still, in case a FIFO took the file's place since the look.
    FileDescriptor fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {std::nullopt, StampStoreFile(path)};
        fail(cannotRead, path, errno);
    }
    if (::fstat(fd.get(), &info) != 0)
        fail(cannotRead, path, errno);
    refuseAllButRegular(); // the file opened, which may not be the one looked at

    QByteArray bytes;
    bytes.reserve(qsizetype(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(cannotRead, path, errno);
        }
        // The stamp dates from before the first read, so a change made during the reading can show
        // as a difference at the next comparison instead of being taken as already seen.
        if (got == 0)
            return {bytes, stampOf(info)};
        bytes.append(buffer, got);
        if (bytes.size() > kMaxStoreFileBytes) // grown while being read
            fail(cannotRead, path, EFBIG);
    }
}

void EnsureStoreFolder(const QString& folder) { ensureFolder(folder); }

// Follows the links one by one instead of calling realpath, which fails when the last file is
// missing: a link to a file not yet made must still yield the path to make it at. Nothing is
// opened on the way, and trouble is returned as a kind with its text in what.
StoreTarget InspectStoreTarget(const QString& settingsPath)
{
    StoreTarget target;
    target.path = settingsPath;
    auto unreachable = [&](int error) {
        target.kind = StoreTarget::Kind::Unreachable;
        // The path goes back to the settings file, since no final target was found.
        target.path = settingsPath;
        target.what = QString::fromLocal8Bit(strerror(error));
        return target;
    };
    QString current = settingsPath;
    // The same bound as the system's own for a chain of links.
    constexpr int kMaxLinks = 40;
    // links counts the links already followed: forty may be followed, and if a further one turns
    // up, the walk ends with ELOOP. A link that leads back to itself ends the same way.
    for (int links = 0;; ++links) {
        const QByteArray native = QFile::encodeName(current);
        struct stat info {};
        if (::lstat(native.constData(), &info) != 0) {
            // A name that is not there ends the walk normally, be it the settings file itself or
            // the target of a dangling link; current then holds the path where the file would be
            // made.
            if (errno != ENOENT && errno != ENOTDIR)
                return unreachable(errno);
            target.kind = StoreTarget::Kind::Missing;
            break;
        }
        if (!S_ISLNK(info.st_mode)) {
            target.kind =
                S_ISREG(info.st_mode) ? StoreTarget::Kind::Regular : StoreTarget::Kind::Special;
            if (target.kind == StoreTarget::Kind::Special)
                target.what = kindOf(info.st_mode);
            break;
        }
        if (links == kMaxLinks)
            return unreachable(ELOOP);
        QByteArray next(PATH_MAX, '\0');
        const ssize_t length = ::readlink(native.constData(), next.data(), size_t(next.size()));
        // readlink cuts a long target without an error and adds no terminator, so a completely
        // filled buffer is treated as too long.
        if (length < 0 || length >= next.size())
            return unreachable(length < 0 ? errno : ENAMETOOLONG);
        next.truncate(length);
        const QString name = QFile::decodeName(next);
        // A relative target counts from the folder of the link, not from the working directory:
        // "/a/b/user.reg" linking to "../c.reg" gives "/a/b/../c.reg". The ".." is left for the
        // system to resolve.
        current = name.startsWith(u'/') ? name : folderOf(current) + u'/' + name;
        target.linked = true;
    }
    target.path = current;

    const QString folder = folderOf(current);
    struct stat folderInfo {};
    target.folderExists = ::stat(QFile::encodeName(folder).constData(), &folderInfo) == 0 &&
                          S_ISDIR(folderInfo.st_mode);
    if (!target.linked) {
        target.inSettingsFolder = true;
    } else if (target.folderExists) {
        // Both folders are resolved before comparing, since one folder can be spelled in several
        // ways, such as "/a/b" and "/a/b/../b". realpath allocates its result, which is freed
        // here; a failure becomes an empty array.
        auto canonical = [](const QString& path) {
            char* resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
            const QByteArray result = resolved ? QByteArray(resolved) : QByteArray();
            ::free(resolved);
            return result;
        };
        const QByteArray here = canonical(folder);
        // Without the test for empty, two failed lookups would compare as the same folder.
        target.inSettingsFolder = !here.isEmpty() && here == canonical(folderOf(settingsPath));
    }
    return target;
}

// rename asks for permission on the folder, not on the file it replaces, so a read-only file has
// to be refused explicitly. Only the owner's write bit counts; a missing file passes.
void RefuseReadOnlyStoreFile(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
        (info.st_mode & S_IWUSR) == 0)
        fail(QStringLiteral("Cannot replace the settings file"), path, EACCES);
}

// Writes a complete temporary file, flushes it and renames it over the path, so that a reader
// opening the path gets either the old content or the new. Until the rename succeeds, a throw
// leaves the old file untouched.
void WriteStoreFileAtomically(const QString& path, const QByteArray& bytes,
                              const std::function<void(const QString&)>& beforeRename)
{
    const QString folder = folderOf(path);
    ensureFolder(folder);
    struct stat info {};
    // lstat, because rename would replace a link itself rather than the file it names; the caller
    // passes the path with its links already followed.
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode))
        failNotRegular(QStringLiteral("Cannot replace the settings file"), path, info.st_mode);

    // The copy lies in the same folder because rename cannot cross file systems. The suffix must
    // stay in step with isTemporaryCopyName, or leftover copies would no longer be recognised.
    QByteArray nameTemplate = QFile::encodeName(path) + ".tmp-XXXXXX";
    FileDescriptor fd(::mkostemp(nameTemplate.data(), O_CLOEXEC));
    if (fd.get() < 0)
        fail(QStringLiteral("Cannot create a file in the settings folder"), folder, errno);
    // Taken only now, since mkostemp writes the chosen letters into the template.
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
    // The data must reach the disk before the rename; otherwise a crash could leave the settings
    // name on a file with missing content.
    if (::fsync(fd.get()) != 0)
        fail(QStringLiteral("Cannot write the settings file"), temporary, errno);
    if (fd.close() != 0)
        fail(QStringLiteral("Cannot write the settings file"), temporary, errno);

    if (beforeRename)
        beforeRename(temporary);

    if (::rename(nameTemplate.constData(), QFile::encodeName(path).constData()) != 0)
        fail(QStringLiteral("Cannot replace the settings file"), path, errno);
    // The temporary name no longer exists after the rename, so there is nothing left for the
    // cleanup to unlink.
    cleanup.renamed = true;
    syncFolder(folder);
}

// Must run under the store's lock: the temporary file of a writer still at work looks just like
// one left by an interrupted save. UserStore::Change therefore skips it when the lock is not held.
void RemoveOrphanedStoreCopies(const QString& path)
{
    const QString folder = folderOf(path);
    const QString fileName = path.mid(folder.size() + (folder.endsWith(u'/') ? 0 : 1));
    DIR* listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        return; // nothing to tidy, or no way to: the save itself will report a real problem
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        // Unlinks by the entry's own bytes, relative to the open folder, so the name needs no
        // encoding back; a failed removal is ignored.
        if (isTemporaryCopyName(name, fileName))
            ::unlinkat(::dirfd(listing), entry->d_name, 0);
    }
    ::closedir(listing);
}

// Returns the new path, or an empty string when the file has gone and there is nothing to keep.
QString MoveStoreFileAside(const QString& path)
{
    const QString stem = path + QStringLiteral(".broken-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QByteArray from = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(from.constData(), &info) != 0) {
        if (errno == ENOENT)
            return {};
        fail(QStringLiteral("Cannot move the unreadable settings file aside"), path, errno);
    }
    if (!S_ISREG(info.st_mode))
        failNotRegular(QStringLiteral("Cannot move the unreadable settings file aside"), path,
                       info.st_mode);
    // The time in the name counts whole seconds, so two moves in one second collide; later
    // attempts append "-1", "-2" and so on until a name is free.
    for (int attempt = 0;; ++attempt) {
        const QString target = attempt == 0 ? stem : stem + QStringLiteral("-%1").arg(attempt);
        const QByteArray to = QFile::encodeName(target);
        // Never replace an earlier copy: it may be the only one left of older settings.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) ==
            0)
            return target;
        if (errno == EEXIST)
            continue;
        if (errno == EINVAL && !QFileInfo::exists(target)) {
            // A file system without no-replace renames: check, then rename.
            if (::rename(from.constData(), to.constData()) == 0)
                return target;
        }
        // The file vanished between the lstat and the rename, which counts as nothing to move.
        if (errno == ENOENT)
            return {};
        fail(QStringLiteral("Cannot move the unreadable settings file aside"), path, errno);
    }
}
