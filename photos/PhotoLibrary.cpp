#include "photos/PhotoLibrary.h"

#include "photos/PhotoCacheFile.h"
#include "photos/PhotoFolders.h"

#include <chrono>

#include <unistd.h>

namespace {

QString deckFileName(const QString& cacheFolder, const QStringList& folders, bool subfolders,
                     const QList<int>& builtIns)
{
    QString setting = JoinPhotoFolders(folders) +
                      (subfolders ? QStringLiteral("\n1\n") : QStringLiteral("\n0\n"));
    for (const int number : builtIns)
        setting += QString::number(number) + u' ';
    const std::uint64_t hash = CacheHash(
        QByteArrayView(reinterpret_cast<const char*>(setting.utf16()), setting.size() * 2));
    return cacheFolder + QStringLiteral("/deck-%1").arg(hash, 16, 16, QLatin1Char('0'));
}

std::uint64_t freshSeed()
{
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
    cancel_ = true;
    if (walker_.joinable())
        walker_.join();
}

void PhotoLibrary::Start()
{
    QList<PhotoRecord> indexed;
    {
        std::lock_guard lock(mutex_);
        if (std::exchange(started_, true))
            return;
        if (folders_.isEmpty()) {
            finished_ = true;
            return;
        }
    }
    if (std::optional<QList<PhotoRecord>> read = index_.Read())
        indexed = std::move(*read);
    {
        std::lock_guard lock(mutex_);
        photos_.reserve(indexed.size());
        for (const PhotoRecord& record : std::as_const(indexed))
            if (!forgotten_.contains(record.path))
                photos_.insert(record.path, record);
        cardsChanged_ = true;
    }
    walker_ = std::thread([this, indexed = std::move(indexed)]() mutable { walk(indexed); });
}

void PhotoLibrary::walk(QList<PhotoRecord> indexed)
{
    PhotoFinder finder(folders_, subfolders_);
    finder.SetKnown(indexed);
    QList<PhotoRecord> found;
    bool learned = false; // found a file the index lacks, or one that changed
    const bool whole = finder.Walk(cancel_, [&](QList<PhotoRecord>&& batch) {
        learned = addFound(batch) || learned;
        found.append(std::move(batch));
    });
    endWalk(found, indexed, whole, learned);
}

bool PhotoLibrary::addFound(const QList<PhotoRecord>& batch)
{
    bool learned = false;
    std::lock_guard lock(mutex_);
    for (const PhotoRecord& record : batch) {
        if (forgotten_.contains(record.path))
            continue;
        auto known = photos_.find(record.path);
        if (known == photos_.end()) {
            photos_.insert(record.path, record);
            cardsChanged_ = learned = true;
        } else if (*known != record) {
            *known = record;
            learned = true;
        }
    }
    return learned;
}

void PhotoLibrary::endWalk(const QList<PhotoRecord>& found, const QList<PhotoRecord>& indexed,
                           bool whole, bool learned)
{
    if (!whole && !learned)
        return; // stopped with nothing new: the index stays as it is, and the stop is quick
    QSet<QString> seen;
    seen.reserve(found.size());
    for (const PhotoRecord& record : found)
        seen.insert(record.path);
    if (whole) {
        // What the index had and the walk did not find is gone.
        QStringList gone;
        for (const PhotoRecord& record : indexed)
            if (!seen.contains(record.path))
                gone.append(record.path);
        if (!gone.isEmpty()) {
            std::lock_guard lock(mutex_);
            for (const QString& path : std::as_const(gone))
                photos_.remove(path);
        }
        if (found != indexed)
            index_.Write(found);
        std::lock_guard lock(mutex_);
        cardsChanged_ = true; // the deck may now drop what it kept for an unfinished walk
        finished_ = true;
        return;
    }
    // Stopped part way: what the walk found so far is kept with what the index had, so that a
    // next start on a huge tree has more to deal from at once. Nothing is dropped.
    QList<PhotoRecord> merged = found;
    for (const PhotoRecord& record : indexed)
        if (!seen.contains(record.path))
            merged.append(record);
    index_.Write(merged);
}

QList<PhotoCard> PhotoLibrary::cards() const
{
    QList<PhotoCard> cards;
    cards.reserve(builtIns_.size() + photos_.size());
    for (const int number : builtIns_)
        cards.append(PhotoCard{number, {}});
    for (auto photo = photos_.cbegin(); photo != photos_.cend(); ++photo)
        cards.append(PhotoCard{0, photo.key()});
    return cards;
}

std::optional<PhotoCard> PhotoLibrary::Deal()
{
    std::lock_guard dealLock(dealMutex_);
    std::optional<QList<PhotoCard>> changed;
    bool complete = false;
    {
        std::lock_guard lock(mutex_);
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
    forgotten_.insert(path);
    if (photos_.remove(path))
        cardsChanged_ = true;
}

qint64 PhotoLibrary::PhotoCount() const
{
    std::lock_guard lock(mutex_);
    return photos_.size();
}
