/*
 * Finds records by path with a hash table that stores only indexes into the list and steps to the
 * next slot when one is taken.
 */
#include "photos/PhotoRecord.h"

#include "photos/PhotoCacheFile.h"

namespace {

size_t pathHash(const QString& path)
{
    return size_t(
        CacheHash(QByteArrayView(reinterpret_cast<const char*>(path.utf16()), path.size() * 2)));
}

} // namespace

PhotoRecordTable::PhotoRecordTable(QList<PhotoRecord> records) : records_(std::move(records))
{
    // A power of two lets a mask replace the modulo; at least twice the records, here 256 slots
    // for 100, leaves empty slots that end each search.
    size_t size = 16;
    while (size < size_t(records_.size()) * 2)
        size *= 2;
    slots_.assign(size, -1);
    for (qsizetype i = 0; i < records_.size(); ++i) {
        size_t slot = pathHash(records_[i].path) & (size - 1);
        while (slots_[slot] >= 0)
            slot = (slot + 1) & (size - 1);
        slots_[slot] = qint32(i);
    }
}

qsizetype PhotoRecordTable::IndexOf(const QString& path) const
{
    if (slots_.empty())
        return -1;
    const size_t mask = slots_.size() - 1;
    for (size_t slot = pathHash(path) & mask; slots_[slot] >= 0; slot = (slot + 1) & mask)
        if (records_[slots_[slot]].path == path)
            return slots_[slot];
    return -1;
}
