#pragma once

#include "photos/PhotoRecord.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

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
    void SetKnown(PhotoRecordTable known) { known_ = std::move(known); }

    // At most this many records and this many milliseconds between one batch and the next.
    void SetBatching(int records, int milliseconds);

    // Walks every folder and hands what it finds to onBatch as it goes (on the calling
    // thread). Checks cancel between names; returns false when it stopped for it.
    bool Walk(const std::atomic<bool>& cancel, const Batch& onBatch);

    const PhotoWalkCounts& Counts() const { return counts_; }

private:
    QStringList folders_;
    bool subfolders_;
    PhotoRecordTable known_;
    int batchRecords_ = 512;
    int batchMilliseconds_ = 50;
    PhotoWalkCounts counts_;
};
