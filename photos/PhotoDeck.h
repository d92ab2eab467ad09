#pragma once

#include "common/Random.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// What the show can put on the screen next: one of its built-in pictures, or a photograph.
struct PhotoCard {
    int builtIn = 0; // 1..20, or 0 for the photograph at path
    QString path;

    bool operator==(const PhotoCard&) const = default;
};

// A fair shuffle: every card is dealt once before any comes again, then the deck is shuffled
// anew (without the card just dealt coming first when there are two or more). The cards may
// change between deals: new ones are dealt within the next few, removed ones never again
// (before the first deal, every card is new).
//
// DealShared keeps the deck in a file, so that the next run continues the round, and two shows
// dealing from one file at once (one per monitor) never deal the same card in a round. The file
// holds the round's order of the cards as 63-bit hashes (under a megabyte for 100,000
// photographs); a small file beside it ("<file>.next") holds how far the round has come. A deal
// that leaves the order as it was (most deals) rewrites only the small file; the order is written
// when the round begins anew or the cards change.
class PhotoDeck {
public:
    // New cards go among this many of the next cards to deal.
    static constexpr int kNewCardWindow = 4;

    explicit PhotoDeck(std::uint64_t seed);

    // The cards to deal from now on. With complete false the list may lack cards that still
    // exist (a walk still going): cards of the deck it lacks are then kept, for another show
    // sharing the file to deal, instead of leaving the deck.
    void Update(const QList<PhotoCard>& cards, bool complete = true);

    // The next card; nothing when the deck has no cards.
    std::optional<PhotoCard> Deal();

    // Deals from the deck kept in file, with this deck's cards: locks the file, continues from
    // what it holds (a missing or damaged file leaves this deck as it is), deals one card, saves
    // what changed, unlocks. When the file cannot be locked in a moment or saved, the deal is made
    // from this deck alone.
    std::optional<PhotoCard> DealShared(const QString& file);

private:
    struct Known {
        std::uint64_t id;
        qsizetype card; // in cards_
    };

    qsizetype position(std::uint64_t id) const; // in known_, -1 for a card this deck lacks
    void reconcile();
    void shuffle(std::vector<std::uint64_t>& ids);
    void newRound();
    struct Position {
        std::uint64_t order; // the stamp of the order it belongs to
        std::uint64_t next, last;
    };
    static std::optional<Position> loadPosition(const QString& file);
    bool loadOrder(const QString& file, const Position& position);
    std::uint64_t saveOrder(const QString& file); // the order's new stamp, 0 when not saved
    bool savePosition(const QString& file) const;

    RandomGenerator rng_;
    QList<PhotoCard> cards_;
    std::vector<Known> known_;  // each card once, in the order given
    std::vector<qint32> slots_; // known_ by id (open addressing; ids are hashes), -1 for none
    bool complete_ = true;
    bool stale_ = false; // the cards or the order changed and await reconcile()
    // This round's order: order_[0, next_) dealt, the rest to come. A card dealt this round that
    // left the deck stays there marked gone, so that a show that still has it does not deal it
    // again as new.
    std::vector<std::uint64_t> order_;
    size_t next_ = 0;
    std::uint64_t last_ = 0; // the card dealt last, 0 for none
    // The stamp of the order in the file as this deck read or saved it last (0 for none), and
    // whether order_ has changed since.
    std::uint64_t orderStamp_ = 0;
    bool orderChanged_ = true;
};
