#pragma once

#include "photos/PhotoFormat.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

// A photograph found in the user's folders, as the index records it. Times are nanoseconds
// since the epoch: modified is the content's time (mtime), changed the inode's (ctime), which
// also moves when a file is replaced with one that keeps the old modification time.
struct PhotoRecord {
    QString path;
    qint64 size = 0;
    qint64 modified = 0;
    qint64 changed = 0;
    PhotoFormat format = PhotoFormat::None;

    bool operator==(const PhotoRecord&) const = default;
};

// What a walk did, for the tests and the benchmark.
struct PhotoWalkCounts {
    qint64 folders = 0; // folders listed
    qint64 entries = 0; // names looked at
    qint64 opened = 0;  // files whose first bytes were read
};

// Walks the photograph folders and finds the files that hold a JPEG, PNG, WebP, BMP, GIF or TIFF
// picture, told by their first bytes whatever their names. Hidden files and folders (names that
// begin with '.') are left out; the folders the user named are walked even when hidden.
// Symbolic links are followed, and every folder (and file) is taken once however many links
// lead to it, so a link to an ancestor cannot make a loop. Folders and files that cannot be
// read are passed over. Names are kept byte for byte (common/FileNameText).
class PhotoFinder {
public:
    using Batch = std::function<void(QList<PhotoRecord>&& found)>;

    PhotoFinder(QStringList folders, bool subfolders);

    // Records of an earlier walk: a file whose size and times match its record is taken as that
    // record without being opened.
    void SetKnown(QList<PhotoRecord> known);

    // At most this many records and this many milliseconds between one batch and the next.
    void SetBatching(int records, int milliseconds);

    // Walks every folder and hands what it finds to onBatch as it goes (on the calling
    // thread). Checks cancel between names; returns false when it stopped for it.
    bool Walk(const std::atomic<bool>& cancel, const Batch& onBatch);

    const PhotoWalkCounts& Counts() const { return counts_; }

private:
    const PhotoRecord* findKnown(const QString& path) const;

    QStringList folders_;
    bool subfolders_;
    QList<PhotoRecord> known_;
    std::vector<qint32> knownSlots_; // indexes into known_ by path hash, -1 for none
    int batchRecords_ = 512;
    int batchMilliseconds_ = 50;
    PhotoWalkCounts counts_;
};
