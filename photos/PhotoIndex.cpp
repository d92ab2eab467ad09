/*
 * Stores photograph records in a cache file tied to one folder setting, and reads them back. Write
 * and Read must agree on the order and width of the fields. Read gives nothing at all if any part
 * does not fit, so a caller never gets half a list.
 */
#include "photos/PhotoIndex.h"

#include "photos/PhotoCacheFile.h"
#include "photos/PhotoFolders.h"

#include <algorithm>

namespace {

constexpr QByteArrayView kMagic = "HLVPHIX1";
constexpr qint64 kLargestFile = qint64(1) << 30;
// The format byte, two 32-bit path lengths and three 64-bit numbers: 33 bytes for a record with no
// path characters of its own.
constexpr qsizetype kSmallestRecord = 1 + 4 + 4 + 3 * 8;

bool knownFormat(std::uint8_t value)
{
    return value > std::uint8_t(PhotoFormat::None) && value <= std::uint8_t(PhotoFormat::Tiff);
}

} // namespace

PhotoIndex::PhotoIndex(const QString& cacheFolder, const QStringList& folders, bool subfolders)
    : setting_(JoinPhotoFolders(folders) +
               (subfolders ? QStringLiteral("\n1") : QStringLiteral("\n0")))
{
    const std::uint64_t hash = CacheHash(
        QByteArrayView(reinterpret_cast<const char*>(setting_.utf16()), setting_.size() * 2));
    path_ = cacheFolder + QStringLiteral("/photos-%1.index").arg(hash, 16, 16, QLatin1Char('0'));
}

std::optional<QList<PhotoRecord>> PhotoIndex::Read() const
{
    const std::optional<QByteArray> file = ReadCacheFile(path_, kLargestFile);
    if (!file)
        return std::nullopt;
    CacheReader in(*file, kMagic);
    QString setting;
    in.utf16(in.u32(), setting);
    // Two settings could share a hash and so a file name; the stored text tells them apart.
    if (!in.ok() || setting != setting_)
        return std::nullopt;
    const std::uint64_t count = in.u64();
    // Checked before the reserve, so that a damaged count cannot ask for more records than the
    // remaining bytes could hold.
    if (count > std::uint64_t(in.left() / kSmallestRecord))
        return std::nullopt;
    QList<PhotoRecord> records;
    records.reserve(qsizetype(count));
    QStringView previous;
    for (std::uint64_t i = 0; i < count && in.ok(); ++i) {
        PhotoRecord record;
        const std::uint8_t format = in.u8();
        const std::uint32_t shared = in.u32();
        const std::uint32_t own = in.u32();
        // The shared part must lie within the previous path, or first() would run past its end.
        if (!knownFormat(format) || shared > previous.size() || own > in.left())
            return std::nullopt;
        record.path.reserve(qsizetype(shared + own));
        record.path.append(previous.first(shared));
        in.utf16(own, record.path);
        record.size = in.i64();
        record.modified = in.i64();
        record.changed = in.i64();
        record.format = PhotoFormat(format);
        records.append(std::move(record));
        previous = records.constLast().path;
    }
    if (!in.ok() || !in.atEnd())
        return std::nullopt;
    return records;
}

bool PhotoIndex::Write(const QList<PhotoRecord>& records) const
{
    CacheWriter out(kMagic);
    out.reserve(records.size() * 64);
    out.u32(std::uint32_t(setting_.size()));
    out.utf16(setting_);
    // Must count just the records the loop below writes, since Read expects exactly this many and
    // then the end.
    out.u64(std::uint64_t(std::count_if(records.cbegin(), records.cend(), [](const auto& r) {
        return r.format != PhotoFormat::None;
    })));
    // Paths are written as what they share with the one before (a walk lists a folder's files
    // one after another) and the rest.
    QStringView previous;
    for (const PhotoRecord& record : records) {
        if (record.format == PhotoFormat::None)
            continue;
        const QStringView path = record.path;
        // After /p/a1.jpg, the path /p/a2.jpg is written as 4 shared characters and the 5 in
        // 2.jpg.
        qsizetype shared = 0;
        const qsizetype most = std::min(previous.size(), path.size());
        while (shared < most && previous[shared] == path[shared])
            ++shared;
        out.u8(std::uint8_t(record.format));
        out.u32(std::uint32_t(shared));
        out.u32(std::uint32_t(path.size() - shared));
        out.utf16(path, shared);
        out.i64(record.size);
        out.i64(record.modified);
        out.i64(record.changed);
        // Set only for written records, as Read rebuilds each path from the last one it read.
        previous = path;
    }
    return WriteCacheFileAtomically(path_, out.finish());
}
