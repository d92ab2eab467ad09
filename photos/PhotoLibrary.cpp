/*
 * Deals built-in pictures and photographs as cards while a background thread reads the stored
 * index and then walks the folders. Start launches that thread; after it, Deal and PhotoCount wait
 * until the index is read, then use what is known so far. The walk adds new files under mutex_,
 * and Deal passes a fresh card list to the deck when something changed. A finished walk drops
 * vanished files, while a stopped one only adds to the index.
 */
#include "photos/PhotoLibrary.h"

#include "photos/PhotoCacheFile.h"
#include "photos/PhotoFolders.h"

#include <algorithm>
#include <chrono>

#include <unistd.h>

namespace {

QString deckFileName(const QString& cacheFolder, const QStringList& folders, bool subfolders,
                     const QList<int>& builtIns)
{
    QString setting = JoinPhotoFolders(folders) +
                      (subfolders ? QStringLiteral("\n1\n") : QStringLiteral("\n0\n"));
    // The space keeps the cards 1, 12 apart from 11, 2, which would otherwise give the same text
    // and the same deck file.
    for (const int number : builtIns)
        setting += QString::number(number) + u' ';
    const std::uint64_t hash = CacheHash(
        QByteArrayView(reinterpret_cast<const char*>(setting.utf16()), setting.size() * 2));
    return cacheFolder + QStringLiteral("/deck-%1").arg(hash, 16, 16, QLatin1Char('0'));
}

std::uint64_t freshSeed()
{
    // The process id goes into the high bits, so two processes that read the same clock value
    // still get different seeds.
    return std::uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count()) ^
           (std::uint64_t(::getpid()) << 40);
}

} // namespace

PhotoLibrary::PhotoLibrary(QStringList folders, bool subfolders, QList<int> builtInCards,
                           QString cacheFolder)
    : folders_(std::move(folders)), subfolders_(subfolders), builtIns_(std::move(builtInCards)),
      cacheFolder_(cacheFolder.isEmpty() ? DefaultPhotoCacheFolder() : std::move(cacheFolder)),
      index_(cacheFolder_, folders_, subfolders_),
      deckFile_(deckFileName(cacheFolder_, folders_, subfolders_, builtIns_)), deck_(freshSeed())
{}

PhotoLibrary::~PhotoLibrary()
{
    // The thread uses this object's members, so it must end before they go. The walk notices
    // cancel_ between names.
    cancel_ = true;
    if (walker_.joinable())
        walker_.join();
}

void PhotoLibrary::Start()
{
    {
        std::lock_guard lock(mutex_);
        if (std::exchange(started_, true))
            return;
        // With nothing to walk, no thread starts and the flags are set here. No notify is needed:
        // before started_ was set, waitForIndex did not block.
        if (folders_.isEmpty()) {
            indexRead_ = true;
            finished_ = true;
            return;
        }
    }
    walker_ = std::thread([this] {
        readIndex();
        walk();
    });
}

void PhotoLibrary::readIndex()
{
    // The file is read before the lock is taken, so Forget need not wait for the disk.
    PhotoRecordTable indexed(index_.Read().value_or(QList<PhotoRecord>()));
    {
        std::lock_guard lock(mutex_);
        indexed_ = std::move(indexed);
        indexedGone_.assign(size_t(indexed_.Records().size()), false);
        count_ = indexed_.Records().size();
        // Forget does not wait for the index, so paths given to it earlier are taken out now,
        // after count_ has been set to the full number.
        for (const QString& path : std::as_const(forgotten_))
            forgetLocked(path);
        cardsChanged_ = true;
        indexRead_ = true;
    }
    indexReadChanged_.notify_all();
}

void PhotoLibrary::waitForIndex(std::unique_lock<std::mutex>& lock) const
{
    // Without a Start there is no index to wait for, and the caller goes on at once.
    indexReadChanged_.wait(lock, [this] { return indexRead_ || !started_; });
}

void PhotoLibrary::walk()
{
    PhotoFinder finder(folders_, subfolders_);
    finder.SetKnown(indexed_);
    QList<PhotoRecord> found;
    std::vector<bool> seen(size_t(indexed_.Records().size())); // the index's records found again
    bool learned = false; // found a file the index lacks, or one that changed
    const bool whole = finder.Walk(cancel_, [&](QList<PhotoRecord>&& batch) {
        // Must come before the move below, which empties batch.
        addFound(batch, seen, learned);
        found.append(std::move(batch));
    });
    endWalk(found, seen, whole, learned);
}

void PhotoLibrary::addFound(const QList<PhotoRecord>& batch, std::vector<bool>& seen, bool& learned)
{
    QList<PhotoRecord> added;
    for (const PhotoRecord& record : batch) {
        // Read without the lock: indexed_ is set in readIndex, earlier on this same thread, and
        // does not change afterwards. Forget touches only indexedGone_.
        const qsizetype at = indexed_.IndexOf(record.path);
        if (at < 0) {
            added.append(record);
            continue;
        }
        seen[size_t(at)] = true;
        if (indexed_.Records()[at] != record)
            learned = true; // the same path, another file: dealt as before, written anew
    }
    if (added.isEmpty())
        return;
    learned = true;
    // Taken once for the batch, and not at all when it brought no new path, so Deal is seldom held
    // up.
    std::lock_guard lock(mutex_);
    for (const PhotoRecord& record : std::as_const(added)) {
        // A forgotten file is not dealt, though it stays in found and so in the index that is
        // written.
        if (forgotten_.isEmpty() || !forgotten_.contains(record.path)) {
            added_.append(record);
            ++count_;
        }
    }
    cardsChanged_ = true;
}

void PhotoLibrary::endWalk(const QList<PhotoRecord>& found, const std::vector<bool>& seen,
                           bool whole, bool learned)
{
    const QList<PhotoRecord>& indexed = indexed_.Records();
    if (whole) {
        // What the index had and the walk did not find is gone.
        if (std::find(seen.cbegin(), seen.cend(), false) != seen.cend()) {
            std::lock_guard lock(mutex_);
            for (size_t i = 0; i < seen.size(); ++i) {
                // Forget may have marked the record already and lowered count_; the test keeps it
                // from being counted off twice.
                if (!seen[i] && !indexedGone_[i]) {
                    indexedGone_[i] = true;
                    --count_;
                }
            }
        }
        // If nothing was learned, every file found was in the index, so a different size means
        // that some are gone.
        if (learned || found.size() != indexed.size())
            index_.Write(found);
        std::lock_guard lock(mutex_);
        cardsChanged_ = true; // the deck may now drop what it kept for an unfinished walk
        finished_ = true;
        return;
    }
    // Stopped part way: what the walk found so far is kept with what the index had, so that a
    // next start on a huge tree has more to deal from at once. Nothing is dropped.
    if (!learned)
        return; // nothing new: the index stays as it is, and the stop is quick
    // With 1000 records indexed and a walk stopped after 10 of them and 5 new files, 15 + 990 =
    // 1005 are written.
    QList<PhotoRecord> merged = found;
    for (size_t i = 0; i < seen.size(); ++i)
        if (!seen[i])
            merged.append(indexed[qsizetype(i)]);
    index_.Write(merged);
}

QList<PhotoCard> PhotoLibrary::cards() const
{
    // The caller holds mutex_. A built-in card has its number and an empty path, a photograph has
    // 0 and its path.
    QList<PhotoCard> cards;
    cards.reserve(builtIns_.size() + count_);
    for (const int number : builtIns_)
        cards.append(PhotoCard{number, {}});
    const QList<PhotoRecord>& indexed = indexed_.Records();
    for (qsizetype i = 0; i < indexed.size(); ++i)
        if (!indexedGone_[size_t(i)])
            cards.append(PhotoCard{0, indexed[i].path});
    // Forget leaves its record in added_, so forgotten paths are filtered out here.
    for (const PhotoRecord& record : added_)
        if (forgotten_.isEmpty() || !forgotten_.contains(record.path))
            cards.append(PhotoCard{0, record.path});
    return cards;
}

std::optional<PhotoCard> PhotoLibrary::Deal()
{
    // Guards the deck and is taken before mutex_. The latter is released before the deck works, so
    // the walk can go on adding meanwhile.
    std::lock_guard dealLock(dealMutex_);
    std::optional<QList<PhotoCard>> changed;
    bool complete = false;
    {
        std::unique_lock lock(mutex_);
        waitForIndex(lock);
        // The flag is cleared under the same lock that copies the cards, so a later change sets it
        // again for the next Deal.
        if (std::exchange(cardsChanged_, false))
            changed = cards();
        complete = finished_;
    }
    if (changed)
        deck_.Update(*changed, complete);
    return deck_.DealShared(deckFile_);
}

void PhotoLibrary::Forget(const QString& path)
{
    std::lock_guard lock(mutex_);
    // A repeated call must stop here: files in added_ carry no gone mark, so forgetLocked would
    // lower count_ again.
    if (forgotten_.contains(path))
        return;
    forgotten_.insert(path);
    forgetLocked(path);
}

void PhotoLibrary::forgetLocked(const QString& path)
{
    // The caller holds mutex_. A path found in neither list changes no count; addFound leaves it
    // out if the walk meets it later.
    const qsizetype at = indexed_.IndexOf(path);
    if (at >= 0 && !indexedGone_[size_t(at)]) {
        indexedGone_[size_t(at)] = true;
        --count_;
        cardsChanged_ = true;
    } else if (at < 0 && std::any_of(added_.cbegin(), added_.cend(),
                                     [&](const PhotoRecord& r) { return r.path == path; })) {
        --count_;
        cardsChanged_ = true;
    }
}

qint64 PhotoLibrary::PhotoCount() const
{
    std::unique_lock lock(mutex_);
    waitForIndex(lock);
    // Photographs only, without the built-in cards; the number can still change while the walk
    // runs.
    return count_;
}
