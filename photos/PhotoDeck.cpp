#include "photos/PhotoDeck.h"

#include "photos/PhotoCacheFile.h"

#include "common/FileNameText.h"

#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr QByteArrayView kMagic = "HLVPHDK2";
constexpr QByteArrayView kPositionMagic = "HLVPHDP1";
constexpr qint64 kLargestFile = qint64(1) << 30;
constexpr std::uint64_t kGone = std::uint64_t(1) << 63;
constexpr std::uint64_t kIdBits = kGone - 1;
// How long a deal waits for another show holding the file (it holds it for milliseconds).
constexpr auto kLockPatience = std::chrono::milliseconds(500);

std::uint64_t cardId(const PhotoCard& card)
{
    const std::uint64_t hash =
        card.builtIn != 0
            ? CacheHash(QByteArray::number(card.builtIn), 0x6275696c74696eULL)
            : CacheHash(QByteArrayView(reinterpret_cast<const char*>(card.path.utf16()),
                                       card.path.size() * 2));
    return (hash & kIdBits) != 0 ? hash & kIdBits : 1;
}

// An exclusive lock on "<file>.lock", held while the object lives. The deck file itself is
// replaced at each save, so it cannot carry the lock.
class DeckLock {
public:
    explicit DeckLock(const QString& file)
    {
        const qsizetype slash = file.lastIndexOf(u'/');
        if (slash > 0 && !MakeCacheFolder(file.left(slash)))
            return;
        fd_ = ::open(FileNameFromText(file + QStringLiteral(".lock")).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0)
            return;
        const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
        auto pause = std::chrono::microseconds(50);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) ||
                std::chrono::steady_clock::now() >= deadline) {
                ::close(std::exchange(fd_, -1));
                return;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(2000));
        }
    }
    ~DeckLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    DeckLock(const DeckLock&) = delete;
    DeckLock& operator=(const DeckLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace

PhotoDeck::PhotoDeck(std::uint64_t seed) : rng_(seed) {}

void PhotoDeck::Update(const QList<PhotoCard>& cards, bool complete)
{
    cards_ = cards;
    known_.clear();
    known_.reserve(size_t(cards.size()));
    size_t size = 16;
    while (size < size_t(cards.size()) * 2)
        size *= 2;
    slots_.assign(size, -1);
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const std::uint64_t id = cardId(cards[i]);
        size_t slot = id & (size - 1);
        for (; slots_[slot] >= 0; slot = (slot + 1) & (size - 1))
            if (known_[size_t(slots_[slot])].id == id)
                break;
        if (slots_[slot] >= 0)
            continue; // the same card listed twice is one card
        slots_[slot] = qint32(known_.size());
        known_.push_back({id, i});
    }
    complete_ = complete;
    // Before the first deal every card is new: the order is made at the deal, after the shared
    // file (which may hold one already) is read.
    if (order_.empty())
        stale_ = true;
    else
        reconcile();
}

qsizetype PhotoDeck::position(std::uint64_t id) const
{
    if (slots_.empty())
        return -1;
    const size_t mask = slots_.size() - 1;
    for (size_t slot = id & mask; slots_[slot] >= 0; slot = (slot + 1) & mask)
        if (known_[size_t(slots_[slot])].id == id)
            return slots_[slot];
    return -1;
}

void PhotoDeck::reconcile()
{
    std::vector<bool> inDeck(known_.size());
    std::vector<std::uint64_t> order;
    order.reserve(order_.size() + known_.size());
    // What was dealt this round stays dealt; what left the deck is marked gone.
    for (size_t i = 0; i < next_; ++i) {
        const std::uint64_t id = order_[i] & kIdBits;
        const qsizetype at = position(id);
        if (at < 0)
            order.push_back(complete_ ? id | kGone : order_[i]);
        else if (!inDeck[size_t(at)])
            inDeck[size_t(at)] = true, order.push_back(id);
    }
    const size_t dealt = order.size();
    for (size_t i = next_; i < order_.size(); ++i) {
        const std::uint64_t id = order_[i];
        const qsizetype at = (id & kGone) ? -1 : position(id);
        if (at < 0 && !(id & kGone) && !complete_)
            order.push_back(id); // another show's card
        else if (at >= 0 && !inDeck[size_t(at)])
            inDeck[size_t(at)] = true, order.push_back(id);
    }
    std::vector<std::uint64_t> fresh;
    for (size_t at = 0; at < known_.size(); ++at)
        if (!inDeck[at])
            fresh.push_back(known_[at].id);
    if (!fresh.empty()) {
        // Shuffled together with the next few cards, at the front of what is to come.
        const size_t window = std::min(order.size() - dealt, size_t(kNewCardWindow));
        fresh.insert(fresh.end(), order.begin() + qsizetype(dealt),
                     order.begin() + qsizetype(dealt + window));
        shuffle(fresh);
        order.erase(order.begin() + qsizetype(dealt), order.begin() + qsizetype(dealt + window));
        order.insert(order.begin() + qsizetype(dealt), fresh.begin(), fresh.end());
    }
    if (order != order_)
        orderChanged_ = true;
    order_ = std::move(order);
    next_ = dealt;
    stale_ = false;
}

void PhotoDeck::shuffle(std::vector<std::uint64_t>& ids)
{
    for (size_t i = ids.size(); i > 1; --i)
        std::swap(ids[i - 1], ids[size_t(rng_.Random(int(i)))]);
}

void PhotoDeck::newRound()
{
    // Cards still to come here are another show's (this deck does not know them): they stay
    // first, so that the other show still deals them before any card comes again.
    std::vector<std::uint64_t> dealt(order_.begin(), order_.begin() + qsizetype(next_));
    std::erase_if(dealt, [](std::uint64_t id) { return (id & kGone) != 0; });
    shuffle(dealt);
    order_.erase(order_.begin(), order_.begin() + qsizetype(next_));
    order_.insert(order_.end(), dealt.begin(), dealt.end());
    next_ = 0;
    orderChanged_ = true;
}

std::optional<PhotoCard> PhotoDeck::Deal()
{
    if (stale_)
        reconcile();
    if (known_.empty())
        return std::nullopt;
    for (int round = 0; round < 2; ++round) {
        // The next card this deck knows; another show's cards wait for that show. The first of
        // a round is not the card just dealt, when there is another.
        size_t pick = order_.size();
        for (size_t i = next_; i < order_.size(); ++i) {
            if (position(order_[i]) < 0)
                continue;
            if (next_ == 0 && order_[i] == last_ && known_.size() > 1 && pick == order_.size()) {
                pick = i; // taken only when nothing else is left
                continue;
            }
            pick = i;
            break;
        }
        if (pick == order_.size()) {
            newRound();
            continue;
        }
        if (pick != next_) {
            std::swap(order_[next_], order_[pick]);
            orderChanged_ = true;
        }
        last_ = order_[next_++];
        return cards_[known_[size_t(position(last_))].card];
    }
    return std::nullopt; // unreachable: a new round holds every card this deck knows
}

std::optional<PhotoCard> PhotoDeck::DealShared(const QString& file)
{
    const DeckLock lock(file);
    if (!lock.held())
        return Deal();
    // Another show's deals move the position, and may change the order. A file holding another
    // order that cannot be read (missing, damaged) gets this deck's.
    const std::optional<Position> at = loadPosition(file);
    if (!at || at->order != orderStamp_) {
        if (at && loadOrder(file, *at))
            stale_ = true;
        else
            orderChanged_ = true;
    } else if (at->next <= order_.size() && (at->next != next_ || at->last != last_)) {
        next_ = size_t(at->next);
        last_ = at->last;
        stale_ = true;
    }
    const std::optional<PhotoCard> card = Deal();
    if (orderChanged_) {
        orderStamp_ = saveOrder(file);
        orderChanged_ = orderStamp_ == 0;
    }
    // A position that could not be saved must never be taken for this one: the order is saved
    // anew, under a new stamp, at the next deal.
    if (orderStamp_ != 0 && !savePosition(file)) {
        orderStamp_ = 0;
        orderChanged_ = true;
    }
    return card;
}

namespace {

QString positionFile(const QString& file) { return file + QStringLiteral(".next"); }

} // namespace

std::optional<PhotoDeck::Position> PhotoDeck::loadPosition(const QString& file)
{
    const std::optional<QByteArray> bytes = ReadCacheFile(positionFile(file), 4096);
    if (!bytes)
        return std::nullopt;
    CacheReader in(*bytes, kPositionMagic);
    Position at{in.u64(), in.u64(), in.u64()};
    if (!in.ok() || in.left() != 0 || at.order == 0)
        return std::nullopt;
    return at;
}

bool PhotoDeck::loadOrder(const QString& file, const Position& position)
{
    const std::optional<QByteArray> bytes = ReadCacheFile(file, kLargestFile);
    if (!bytes)
        return false;
    CacheReader in(*bytes, kMagic);
    const std::uint64_t stamp = in.u64();
    const std::uint64_t count = in.u64();
    if (!in.ok() || stamp != position.order || count != std::uint64_t(in.left() / 8) ||
        in.left() % 8 != 0 || position.next > count)
        return false;
    std::vector<std::uint64_t> order(count);
    for (std::uint64_t& id : order)
        id = in.u64();
    order_ = std::move(order);
    next_ = size_t(position.next);
    last_ = position.last;
    orderStamp_ = stamp;
    orderChanged_ = false;
    return true;
}

std::uint64_t PhotoDeck::saveOrder(const QString& file)
{
    // A stamp no other save shares: the time, the process and a count.
    static std::atomic<std::uint64_t> saves = 0;
    const std::uint64_t stamp =
        CacheHash(
            QByteArray::number(qint64(std::chrono::steady_clock::now().time_since_epoch().count())),
            (std::uint64_t(::getpid()) << 32) ^ ++saves) |
        1;
    CacheWriter out(kMagic);
    out.reserve(qsizetype(order_.size() + 4) * 8);
    out.u64(stamp);
    out.u64(order_.size());
    for (const std::uint64_t id : order_)
        out.u64(id);
    return WriteCacheFileAtomically(file, out.finish()) ? stamp : 0;
}

bool PhotoDeck::savePosition(const QString& file) const
{
    CacheWriter out(kPositionMagic);
    out.u64(orderStamp_);
    out.u64(next_);
    out.u64(last_);
    return WriteCacheFileAtomically(positionFile(file), out.finish());
}
