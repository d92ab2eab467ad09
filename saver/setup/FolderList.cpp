/*
 * Works out what a folder chooser shows: the starting places, and the rows for one current folder.
 * Paths are first brought to one form by FolderPathForm, because the later tests compare them as
 * plain text. FolderPlaces filters the mounted volumes, PlaceOf picks the place a folder belongs
 * to, and FolderRows joins the chain down to the folder with the names VisibleSubfolders reads
 * from disk. No state is kept between calls, so each listing reads the disk again.
 */
#include "saver/setup/FolderList.h"

#include "common/FileNameText.h"

#include <QDir>
#include <QStorageInfo>
#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kRoot = QStringLiteral("/");

// The added "/" keeps "/mnt2" from counting as inside "/mnt". The root is handled apart, since "/"
// plus "/" would match no cleaned path.
bool IsInside(const QString& folder, const QString& place)
{
    if (place == kRoot)
        return folder.startsWith(kRoot);
    return folder == place || folder.startsWith(place + kRoot);
}

// The whole type must match, so a fuse type outside this table still goes on to the folder and
// device tests.
bool IsSystemFileSystem(const QByteArray& type)
{
    static const QByteArrayList kTypes = {
        "proc",     "sysfs",      "tmpfs",           "devtmpfs",    "devpts",    "cgroup",
        "cgroup2",  "securityfs", "debugfs",         "tracefs",     "pstore",    "bpf",
        "mqueue",   "hugetlbfs",  "configfs",        "fusectl",     "autofs",    "binfmt_misc",
        "efivarfs", "nsfs",       "ramfs",           "rpc_pipefs",  "nfsd",      "overlay",
        "squashfs", "selinuxfs",  "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs"};
    return kTypes.contains(type);
}

bool IsSystemFolder(const QString& path)
{
    static const QStringList kFolders = {
        QStringLiteral("/proc"),    QStringLiteral("/sys"),  QStringLiteral("/dev"),
        QStringLiteral("/run"),     QStringLiteral("/boot"), QStringLiteral("/snap"),
        QStringLiteral("/var/lib"), QStringLiteral("/tmp"),  QStringLiteral("/etc")};
    // Removable media are mounted below /run/media by some desktops.
    if (IsInside(path, QStringLiteral("/run/media")))
        return false;
    // The /run/media test has to come before this one, because "/run" in the list covers that
    // folder too.
    return std::any_of(kFolders.begin(), kFolders.end(),
                       [&](const QString& f) { return IsInside(path, f); });
}
} // namespace

QString FolderPathForm(const QString& path)
{
    // A relative path is taken from the current directory, and so is an empty one. Callers for
    // whom empty means "none" must test the text they passed in, not the result. Links are not
    // resolved.
    QString clean = QDir::cleanPath(QDir(path).absolutePath());
    while (clean.size() > 1 && clean.endsWith(kRoot))
        clean.chop(1);
    return clean;
}

QStringList VisibleSubfolders(const QString& folder)
{
    // Read by bytes, not through QDir: a name that is not UTF-8 would come back mangled and
    // then fail the folder test. Names beginning with '.' are hidden. The entry's type comes
    // with the listing; only links (which count as the folders they lead to) and file systems
    // that give no type cost a look-up, so a folder of thousands of entries stays quick.
    QStringList names;
    // O_DIRECTORY makes the open fail on anything but a folder, which then counts as having no
    // subfolders.
    const int fd = ::open(FileNameFromText(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    DIR* listing = ::fdopendir(fd);
    // Once fdopendir succeeds the listing owns fd, and closedir closes both. Only on failure is fd
    // still to be closed here.
    if (!listing) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] == '.')
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            // Looking up relative to fd needs no joined path. The flag 0 follows links, so a link
            // to a folder counts, while a dangling link fails and is left out.
            isFolder = ::fstatat(fd, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        if (isFolder)
            names << TextFromFileName(entry->d_name);
    }
    ::closedir(listing);
    // Sorted by the text the user sees, while the list keeps the exact names needed to build
    // paths.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::localeAwareCompare(ReadableFileName(a), ReadableFileName(b)) < 0;
    });
    return names;
}

bool IsFolder(const QString& path)
{
    struct stat info {};
    return !path.isEmpty() && ::stat(FileNameFromText(path).constData(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

std::vector<FolderRow> FolderRows(const QString& place, const QString& current)
{
    const QString folder = FolderPathForm(current);
    QString start = FolderPathForm(place);
    // The chain is cut out of folder by the length of start, so start must be a real parent of
    // folder or the folder itself.
    if (!IsInside(folder, start))
        start = kRoot;
    std::vector<FolderRow> rows;
    rows.push_back({ReadableFileName(start), start, 0, true});
    QString path = start;
    const QString rest = folder.mid(start.size());
    // For place "/mnt/disk" and current "/mnt/disk/a/b", rest is "/a/b". The rows are "/mnt/disk",
    // "a" and "b" at depths 0, 1 and 2, and the subfolders of b follow at depth 3. Skipping empty
    // parts drops the leading "/", which is absent when start is the root.
    for (const QString& name : rest.split(kRoot, Qt::SkipEmptyParts)) {
        path = path == kRoot ? kRoot + name : path + kRoot + name;
        rows.push_back({ReadableFileName(name), path, int(rows.size()), true});
    }
    const int depth = int(rows.size());
    // The root already ends in "/", so adding another would give paths such as "//home".
    const QString prefix = folder == kRoot ? folder : folder + kRoot;
    const QStringList subfolders = VisibleSubfolders(folder);
    rows.reserve(rows.size() + size_t(subfolders.size()));
    for (const QString& name : subfolders)
        rows.push_back({ReadableFileName(name), prefix + name, depth, false});
    return rows;
}

QStringList FolderPlaces(const QString& home, const std::vector<MountedVolume>& volumes)
{
    QStringList places{kRoot};
    const QString homeFolder = FolderPathForm(home);
    if (!home.isEmpty() && homeFolder != kRoot)
        places << homeFolder;
    QStringList mounts;
    for (const MountedVolume& v : volumes) {
        const QString root = FolderPathForm(v.rootPath);
        // The original rootPath is tested for emptiness, since its path form would be the current
        // directory.
        if (v.rootPath.isEmpty() || IsSystemFileSystem(v.fileSystemType) || IsSystemFolder(root))
            continue;
        // Network and fuse file systems have no device file; a disk or a stick has.
        const bool blockDevice = v.device.startsWith("/dev/");
        const bool mediaFolder = IsInside(root, QStringLiteral("/media")) ||
                                 IsInside(root, QStringLiteral("/mnt")) ||
                                 IsInside(root, QStringLiteral("/run/media"));
        if (!blockDevice && !mediaFolder)
            continue;
        // A volume mounted at the home folder, or listed twice, appears once.
        if (!places.contains(root) && !mounts.contains(root))
            mounts << root;
    }
    // Only the mounts are sorted, so the root and the home folder stay in front.
    mounts.sort();
    return places + mounts;
}

QStringList MachineFolderPlaces()
{
    std::vector<MountedVolume> volumes;
    for (const QStorageInfo& info : QStorageInfo::mountedVolumes())
        volumes.push_back({info.rootPath(), info.fileSystemType(), info.device()});
    return FolderPlaces(QDir::homePath(), volumes);
}

bool FolderLiesIn(const QString& folder, const QString& place) { return IsInside(folder, place); }

QString PlaceOf(const QString& folder, const QStringList& places)
{
    const QString path = FolderPathForm(folder);
    QString best = kRoot;
    // With places "/mnt" and "/mnt/disk", the folder "/mnt/disk/a" gets "/mnt/disk", whatever the
    // order of the list.
    for (const QString& place : places)
        if (place.size() > best.size() && IsInside(path, place))
            best = place;
    return best;
}
