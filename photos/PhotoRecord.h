#pragma once

#include "photos/PhotoFormat.h"

#include <QList>
#include <QString>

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

// Records looked up by path through one table of their hashes: 100,000 of them cost two
// allocations, not a node each, and a few milliseconds to set up.
class PhotoRecordTable {
public:
    PhotoRecordTable() = default;
    explicit PhotoRecordTable(QList<PhotoRecord> records);

    const QList<PhotoRecord>& Records() const { return records_; }

    // Where the record of path is in Records(); -1 for none.
    qsizetype IndexOf(const QString& path) const;

private:
    QList<PhotoRecord> records_;
    std::vector<qint32> slots_; // indexes into records_ (open addressing), -1 for none
};
