/*
 * Lists folder trees with an explicit stack and hands over records of the picture files found, in
 * batches. Each name passes a stat call and a device-and-inode check, then gets its format from a
 * matching earlier record or from its first bytes. What cannot be opened or examined is skipped
 * and the walk goes on. Walk reads what SetKnown and SetBatching stored, so they come before it,
 * and it resets the counts when it starts.
 */
#include "photos/PhotoFinder.h"

#include "common/FileNameText.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A file or folder however it was reached: its device and inode.
struct NodeId {
    dev_t device;
    ino_t inode;
    bool operator==(const NodeId&) const = default;
};

// The nodes met so far, in one block of memory: a walk of 100,000 files adds as many, which
// must cost neither as many allocations nor as many frees (a stopped walk frees it at once).
class NodeSet {
public:
    // False when the node was there already.
    bool insert(NodeId id)
    {
        // Keeps the table at most half full, so the probe below is sure to reach a free slot and
        // end. An empty set grows to 64 slots, and the insert after 32 nodes makes it 128, as 33 *
        // 2 > 64.
        if ((count_ + 1) * 2 > slots_.size())
            grow();
        // The size is 64 doubled some number of times, so the mask does the work of a modulo.
        const size_t mask = slots_.size() - 1;
        for (size_t i = slotOf(id) & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (!slot.used) {
                slot = {id, true};
                ++count_;
                return true;
            }
            if (slot.id == id)
                return false;
        }
    }

private:
    struct Slot {
        NodeId id{};
        bool used = false;
    };
    static size_t slotOf(NodeId id)
    {
        // The shift folds high bits into the low ones, the part the mask keeps. Colliding ids only
        // cost extra probes, since insert compares the whole id.
        std::uint64_t h =
            (std::uint64_t(id.inode) ^ (std::uint64_t(id.device) << 48)) * 0x9e3779b97f4a7c15ULL;
        return size_t(h ^ (h >> 29));
    }
    void grow()
    {
        // After the swap the doubled table is in place, so the inserts below cannot call grow
        // again.
        std::vector<Slot> old(std::max<size_t>(64, slots_.size() * 2));
        old.swap(slots_);
        count_ = 0;
        for (const Slot& slot : old)
            if (slot.used)
                insert(slot.id);
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
};

qint64 nanoseconds(const timespec& t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// The folder as the user named it, without trailing slashes (the root stays "/").
QByteArray nativeFolder(const QString& folder)
{
    QByteArray native = FileNameFromText(folder);
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    return native;
}

QByteArray childPath(const QByteArray& folder, const char* name)
{
    // Only the root still ends in a slash here: "/" and "a" give "/a", not "//a".
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// The format the file's first bytes tell; None when it cannot be read. Its access time is left
// alone where the system allows it.
PhotoFormat sniff(int folderFd, const char* name)
{
    // The name may have been replaced since it was examined: without O_NONBLOCK, opening a FIFO
    // would wait for a writer.
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = ::openat(folderFd, name, flags | O_NOATIME);
    if (fd < 0 && errno == EPERM) // O_NOATIME is only for the file's owner
        fd = ::openat(folderFd, name, flags);
    if (fd < 0)
        return PhotoFormat::None;
    char head[16];
    size_t have = 0;
    // A read may return fewer bytes than asked for, so it repeats until 16 are there, the file
    // ends or an error stops it. A shorter head is still sniffed.
    while (have < sizeof head) {
        const ssize_t got = ::read(fd, head + have, sizeof head - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        have += size_t(got);
    }
    ::close(fd);
    // fromRawData does not copy, so the array must not outlive head.
    return SniffPhotoFormat(QByteArray::fromRawData(head, qsizetype(have)));
}

} // namespace

PhotoFinder::PhotoFinder(QStringList folders, bool subfolders)
    : folders_(std::move(folders)), subfolders_(subfolders)
{}

void PhotoFinder::SetBatching(int records, int milliseconds)
{
    batchRecords_ = std::max(1, records);
    batchMilliseconds_ = std::max(0, milliseconds);
}

bool PhotoFinder::Walk(const std::atomic<bool>& cancel, const Batch& onBatch)
{
    counts_ = {};
    NodeSet foldersSeen;
    NodeSet filesSeen;
    QList<PhotoRecord> batch;
    Clock::time_point batchStarted;
    // The exchange leaves batch empty and ready for the next records.
    const auto flush = [&] {
        if (!batch.isEmpty())
            onBatch(std::exchange(batch, {}));
    };
    // Runs only between names, so a batch can go out later than its time when a single file is
    // slow.
    const auto flushWhenDue = [&] {
        if (!batch.isEmpty() &&
            (batch.size() >= batchRecords_ ||
             Clock::now() - batchStarted >= std::chrono::milliseconds(batchMilliseconds_)))
            flush();
    };

    // Folders still to list, the next one last.
    std::vector<QByteArray> pending;
    // Goes backwards so that the first folder named ends up last in pending and is walked first.
    // Of a folder named twice, the later mention is the one kept.
    for (auto folder = folders_.crbegin(); folder != folders_.crend(); ++folder) {
        const QByteArray native = nativeFolder(*folder);
        struct stat info {};
        // Entering all named folders before the walk means that one lying inside another is listed
        // once, under the path the user gave.
        if (!native.isEmpty() && ::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
            foldersSeen.insert({info.st_dev, info.st_ino}))
            pending.push_back(native);
    }

    while (!pending.empty()) {
        if (cancel.load(std::memory_order_relaxed))
            return false;
        const QByteArray folder = std::move(pending.back());
        pending.pop_back();
        const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0)
            continue;
        // On success the listing owns folderFd: closedir closes it, and fstatat and sniff may use
        // it until then. On failure it must be closed here.
        DIR* listing = ::fdopendir(folderFd);
        if (!listing) {
            ::close(folderFd);
            continue;
        }
        ++counts_.folders;
        // Collected apart, then pushed in reverse: for a and b, b goes on first and a is popped
        // next.
        std::vector<QByteArray> subfolders;
        while (const dirent* entry = ::readdir(listing)) {
            if (cancel.load(std::memory_order_relaxed)) {
                ::closedir(listing);
                return false;
            }
            // Comes before the filters, so that waiting records also go out during a long run of
            // names that are not pictures.
            flushWhenDue();
            const char* name = entry->d_name;
            if (name[0] == '.') // hidden, and "." and ".."
                continue;
            ++counts_.entries;
            // Saves a stat call where the file system reports the type. Links and unknown types go
            // on to fstatat.
            if (!subfolders_ && entry->d_type == DT_DIR)
                continue;
            struct stat info {};
            if (::fstatat(folderFd, name, &info, 0) != 0) // follows links; a broken one fails
                continue;
            if (S_ISDIR(info.st_mode)) {
                // Marked when found, not when listed, so a folder cannot be queued twice.
                if (subfolders_ && foldersSeen.insert({info.st_dev, info.st_ino}))
                    subfolders.push_back(childPath(folder, name));
                continue;
            }
            // Hard links and symbolic links to one file share its inode; the first path met is the
            // one recorded.
            if (!S_ISREG(info.st_mode) || !filesSeen.insert({info.st_dev, info.st_ino}))
                continue;
            PhotoRecord record{TextFromFileName(childPath(folder, name)), qint64(info.st_size),
                               nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
            const qsizetype at = known_.IndexOf(record.path);
            const PhotoRecord* known = at >= 0 ? &known_.Records()[at] : nullptr;
            // The change time is compared too, because a program can set the modification time
            // back after an edit, but not the change time.
            if (known && known->size == record.size && known->modified == record.modified &&
                known->changed == record.changed) {
                record.format = known->format;
            } else {
                ++counts_.opened;
                record.format = sniff(folderFd, name);
            }
            if (record.format == PhotoFormat::None)
                continue;
            // The batch's age counts from its first record, so time spent finding nothing does not
            // make it due.
            if (batch.isEmpty())
                batchStarted = Clock::now();
            batch.append(std::move(record));
        }
        ::closedir(listing);
        // Depth first, each folder's subfolders in listing order.
        pending.insert(pending.end(), std::make_move_iterator(subfolders.rbegin()),
                       std::make_move_iterator(subfolders.rend()));
    }
    // Hands over the last, partly filled batch. A cancelled walk returns earlier, without handing
    // over the records still waiting.
    flush();
    return true;
}
