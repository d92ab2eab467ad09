#include "common/ProcessFolder.h"

#include "common/TempDir.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder whose holder is missing or empty is taken for one still being set up by its maker
// until it is this old.
constexpr time_t kHolderlessGraceSeconds = 60;
constexpr char kHolderName[] = ".holder";
constexpr int kUniqueLength = 6; // the XXXXXX that mkdtemp fills in

QByteArray JoinPath(const QByteArray& parent, const QByteArray& name)
{
    return parent.endsWith('/') ? parent + name : parent + '/' + name;
}

bool IsPrivate(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

bool AllDigits(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Whether no live process holds the open folder: its holder can be locked and names its
// maker, or it has had no holder for longer than a folder takes to be set up. The lock taken
// is left in lockFd (-1 for none), for the caller to keep while it clears the folder away.
bool IsAbandoned(int folderFd, int& lockFd)
{
    lockFd = -1;
    struct stat info {};
    if (::fstat(folderFd, &info) != 0 || !IsPrivate(info))
        return false;
    // The maker creates the holder, locks it and only then writes its process id into it: an
    // empty or missing holder may belong to a folder still being set up.
    const bool old = std::time(nullptr) - info.st_mtime > kHolderlessGraceSeconds;
    lockFd = ::openat(folderFd, kHolderName, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (lockFd < 0)
        return errno == ENOENT && old;
    struct stat holder {};
    return ::flock(lockFd, LOCK_EX | LOCK_NB) == 0 && ::fstat(lockFd, &holder) == 0 &&
           (holder.st_size > 0 || old);
}

// A listing of the open folder through a descriptor of its own (fd stays open); null when none
// can be had.
DIR* OpenListing(int fd)
{
    const int listFd = ::dup(fd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (dir == nullptr && listFd >= 0)
        ::close(listFd);
    return dir;
}

} // namespace

ProcessFolder::ProcessFolder(Naming naming, QStringList fileNames)
    : naming_(std::move(naming)), fileNames_(std::move(fileNames))
{}

ProcessFolder::~ProcessFolder()
{
    if (holderFd_ >= 0)
        ::close(holderFd_);
}

QString ProcessFolder::path() const
{
    return path_.isEmpty() ? QString() : QFile::decodeName(path_) + u'/';
}

QString ProcessFolder::ensure()
{
    QByteArray parent = QFile::encodeName(TempDir());
    parent.chop(1);
    if (ensureUnder(parent).isEmpty())
        throw TempDirError("cannot make a folder in " + parent.toStdString());
    return path();
}

QByteArray ProcessFolder::ensureUnder(const QByteArray& parent)
{
    if (holderFd_ >= 0 && parent == parent_ && IsPrivateDirectory(path_))
        return path_;
    if (holderFd_ >= 0)
        remove();
    removeAbandonedFolders(parent);
    QByteArray made = pattern(parent);
    if (::mkdtemp(made.data()) == nullptr || !IsPrivateDirectory(made))
        return {};
    const QByteArray holder = JoinPath(made, kHolderName);
    const int fd =
        ::open(holder.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(holder.constData());
        ::rmdir(made.constData());
        return {};
    }
    const QByteArray pid = QByteArray::number(::getpid()) + '\n';
    [[maybe_unused]] const ssize_t written = ::write(fd, pid.constData(), size_t(pid.size()));
    parent_ = parent;
    path_ = made;
    holderFd_ = fd;
    return path_;
}

void ProcessFolder::remove() noexcept
{
    if (holderFd_ >= 0 && IsPrivateDirectory(path_)) {
        const int folderFd =
            ::open(path_.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folderFd >= 0) {
            clear(folderFd);
            ::close(folderFd);
        }
        ::rmdir(path_.constData()); // fails, and keeps the folder, when anything else is in it
    }
    if (holderFd_ >= 0)
        ::close(holderFd_);
    holderFd_ = -1;
}

QByteArray ProcessFolder::pattern(const QByteArray& parent) const
{
    QByteArray name = QFile::encodeName(naming_.family) + '-';
    if (naming_.withProcessId)
        name += QByteArray::number(::getpid()) + '-';
    return JoinPath(parent, name + QByteArray(kUniqueLength, 'X'));
}

bool ProcessFolder::isFamilyName(const QByteArray& name) const
{
    const QByteArray start = QFile::encodeName(naming_.family) + '-';
    if (!name.startsWith(start) || name.size() < start.size() + kUniqueLength)
        return false;
    const QByteArray middle = name.mid(start.size(), name.size() - start.size() - kUniqueLength);
    if (!naming_.withProcessId)
        return middle.isEmpty();
    return middle.endsWith('-') && AllDigits(middle.chopped(1));
}

void ProcessFolder::removeAbandonedFolders(const QByteArray& parent) const noexcept
{
    try {
        const int parentFd = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parentFd < 0)
            return;
        DIR* dir = OpenListing(parentFd);
        if (dir == nullptr) {
            ::close(parentFd);
            return;
        }
        while (const dirent* entry = ::readdir(dir)) {
            if (!isFamilyName(QByteArray(entry->d_name)))
                continue;
            const int folderFd =
                ::openat(parentFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (folderFd < 0)
                continue;
            int lockFd = -1;
            if (IsAbandoned(folderFd, lockFd)) {
                clear(folderFd);
                // Fails, and keeps the folder, when anything else is in it.
                ::unlinkat(parentFd, entry->d_name, AT_REMOVEDIR);
            }
            if (lockFd >= 0)
                ::close(lockFd);
            ::close(folderFd);
        }
        ::closedir(dir);
        ::close(parentFd);
    } catch (...) {
        // A folder left behind costs a little space and nothing else.
    }
}

void ProcessFolder::clear(int folderFd) const noexcept
{
    if (!fileNames_.isEmpty()) {
        try {
            for (const QString& name : fileNames_)
                ::unlinkat(folderFd, QFile::encodeName(name).constData(), 0);
        } catch (...) {
            // The files stay behind, and so does the folder.
        }
        ::unlinkat(folderFd, kHolderName, 0);
        return;
    }
    DIR* dir = OpenListing(folderFd);
    if (dir == nullptr)
        return;
    // The folder holds plain files only.
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(dir);
}
