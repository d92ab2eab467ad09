#include "platform/xscreensaver/DaemonFiles.h"

#include "platform/store/UserStoreFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// No preferences file is anywhere near this; a larger one is not read at all.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

[[noreturn]] void fail(const char* what, const QString& path, const QString& reason)
{
    throw DaemonFileError(
        QStringLiteral("%1 \"%2\": %3").arg(QLatin1StringView(what), path, reason).toStdString());
}

[[noreturn]] void fail(const char* what, const QString& path, int error)
{
    fail(what, path, QString::fromLocal8Bit(std::strerror(error)));
}

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// The whole of a regular file; nullopt when there is none. Anything else at the path is
// refused without being opened (a FIFO would block, a device might act).
std::optional<QByteArray> readRegularFile(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        fail("Cannot read", path, errno);
    }
    if (!S_ISREG(info.st_mode))
        fail("Cannot read", path, QStringLiteral("it is not a regular file"));
    if (info.st_size > kMaxFileBytes)
        fail("Cannot read", path, EFBIG);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("Cannot read", path, file.errorString());
    QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        fail("Cannot read", path, file.errorString());
    if (bytes.size() > kMaxFileBytes)
        fail("Cannot read", path, EFBIG);
    return bytes;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closing can report a delayed write that failed.
    int close() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

// The mode a new file gets from open(2) with 0666.
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

QString DaemonPreferencesPath() { return QDir::homePath() + QStringLiteral("/.xscreensaver"); }

DaemonPreferences ReadDaemonPreferences(const QString& path)
{
    const StoreTarget target = InspectStoreTarget(path);
    switch (target.kind) {
    case StoreTarget::Kind::Unreachable:
        fail("Cannot follow the link", path, target.what);
    case StoreTarget::Kind::Special:
        fail("Cannot use", target.path,
             QStringLiteral("it is %1, not a regular file").arg(target.what));
    case StoreTarget::Kind::Missing:
    case StoreTarget::Kind::Regular:
        break;
    }
    return {target.path, readRegularFile(target.path)};
}

std::optional<QByteArray> ReadDaemonDefaults()
{
    for (const char* path :
         {"/etc/X11/app-defaults/XScreenSaver", "/usr/share/X11/app-defaults/XScreenSaver",
          "/usr/lib/X11/app-defaults/XScreenSaver"}) {
        try {
            if (auto text = readRegularFile(QString::fromLatin1(path)))
                return text;
        } catch (const DaemonFileError&) {
            // The daemon cannot read it either: as good as not installed.
        }
    }
    return std::nullopt;
}

void WriteDaemonPreferences(const QString& path, const QByteArray& text)
{
    const QByteArray native = QFile::encodeName(path);
    mode_t mode = 0;
    struct stat info {};
    if (::stat(native.constData(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            fail("Cannot write", path, QStringLiteral("it is not a regular file"));
        // A file without any write permission stays as its owner left it, also for root.
        if ((info.st_mode & 0222) == 0 || ::access(native.constData(), W_OK) != 0)
            fail("Cannot write", path, EACCES);
        mode = info.st_mode & 07777;
    } else if (errno == ENOENT) {
        mode = newFileMode();
    } else {
        fail("Cannot write", path, errno);
    }

    QByteArray temporary = native + ".tmp-XXXXXX";
    Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0)
        fail("Cannot write", path, errno);
    // Whatever goes wrong from here on, the half-made copy goes.
    struct RemoveUnlessRenamed {
        const QByteArray& name;
        bool renamed = false;
        ~RemoveUnlessRenamed()
        {
            if (!renamed)
                ::unlink(name.constData());
        }
    } cleanup{temporary};

    if (::fchmod(fd.get(), mode) != 0)
        fail("Cannot write", path, errno);
    for (qsizetype done = 0; done < text.size();) {
        const ssize_t written =
            ::write(fd.get(), text.constData() + done, size_t(text.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            fail("Cannot write", path, errno);
        done += written;
    }
    if (::fsync(fd.get()) != 0 || fd.close() != 0)
        fail("Cannot write", path, errno);
    if (::rename(temporary.constData(), native.constData()) != 0)
        fail("Cannot write", path, errno);
    cleanup.renamed = true;
    Descriptor folder(
        ::open(QFile::encodeName(folderOf(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get()); // the rename is done; an unsynced folder changes nothing now
}
