#include "photos/PhotoDeck.h"

#include "tests/unit/FileHelpers.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

QList<PhotoCard> photoCards(int count, const QString& prefix = QStringLiteral("/p/"))
{
    QList<PhotoCard> cards;
    for (int i = 0; i < count; ++i)
        cards.append({0, prefix + QString::number(i) + QStringLiteral(".jpg")});
    return cards;
}

std::string name(const PhotoCard& card)
{
    return card.builtIn ? "built-in " + std::to_string(card.builtIn) : card.path.toStdString();
}

// Deals count cards (a missing card fails the test).
template <typename DealOne> QList<PhotoCard> dealMany(int count, DealOne&& dealOne)
{
    QList<PhotoCard> dealt;
    for (int i = 0; i < count; ++i) {
        const std::optional<PhotoCard> card = dealOne();
        if (!card) {
            ADD_FAILURE() << "no card at deal " << i;
            break;
        }
        dealt.append(*card);
    }
    return dealt;
}

// Every card of cards exactly once in dealt.
::testing::AssertionResult eachOnce(const QList<PhotoCard>& dealt, const QList<PhotoCard>& cards)
{
    QList<PhotoCard> left = cards;
    for (const PhotoCard& card : dealt)
        if (!left.removeOne(card))
            return ::testing::AssertionFailure() << name(card) << " dealt again or unknown";
    if (!left.isEmpty())
        return ::testing::AssertionFailure() << name(left.first()) << " not dealt";
    return ::testing::AssertionSuccess();
}

class PhotoDeckFile : public ::testing::Test {
protected:
    QString deckFile() const { return dir_.filePath(QStringLiteral("cache/deck")); }
    QTemporaryDir dir_;
};

} // namespace

// Round after round, every card once before any comes again, shuffled each time, and the first
// card of a round is never the one just dealt.
TEST(PhotoDeck, EveryCardOncePerRound)
{
    for (const int size : {1, 2, 3, 20, 257}) {
        QList<PhotoCard> cards = photoCards(size);
        cards.append(PhotoCard{7, {}});
        const int n = int(cards.size());
        PhotoDeck deck{std::uint64_t(size)};
        deck.Update(cards + cards.mid(0, 1)); // a card listed twice is one card
        const int rounds = 40;
        const QList<PhotoCard> dealt = dealMany(n * rounds, [&] { return deck.Deal(); });
        QSet<QString> firsts;
        for (int r = 0; r < rounds; ++r) {
            const QList<PhotoCard> round = dealt.mid(r * n, n);
            EXPECT_TRUE(eachOnce(round, cards)) << "size " << n << ", round " << r;
            firsts.insert(QString::fromStdString(name(round.first())));
            if (r > 0 && n > 1) {
                EXPECT_NE(round.first(), dealt[r * n - 1]) << "size " << n << ", round " << r;
            }
        }
        if (n > 2) { // two cards can only alternate
            EXPECT_GE(firsts.size(), std::min(n, 10)) << "rounds are shuffled anew, size " << n;
        }
    }
    PhotoDeck empty(1);
    EXPECT_FALSE(empty.Deal());
    empty.Update({});
    EXPECT_FALSE(empty.Deal());
}

// A deck's order depends on its seed alone, so that a test can replay it.
TEST(PhotoDeck, TheSeedDecidesTheOrder)
{
    const auto deal = [](std::uint64_t seed) {
        PhotoDeck deck(seed);
        deck.Update(photoCards(30));
        return dealMany(90, [&] { return deck.Deal(); });
    };
    EXPECT_EQ(deal(5), deal(5));
    EXPECT_NE(deal(5), deal(6));
}

// New cards come within the next few deals, wherever the round is; removed cards never come
// again; cards dealt this round are not dealt again when the list is given anew, even when
// one left the deck and came back.
TEST(PhotoDeck, UpdatesTakeEffectAtOnce)
{
    const QList<PhotoCard> cards = photoCards(20);
    for (const int before : {1, 10, 19, 20}) {
        for (const int added : {1, 3}) {
            PhotoDeck deck{std::uint64_t(before * 10 + added)};
            deck.Update(cards);
            const QList<PhotoCard> first = dealMany(before, [&] { return deck.Deal(); });
            const QList<PhotoCard> fresh = photoCards(added, QStringLiteral("/new/"));
            deck.Update(cards + fresh);
            const QList<PhotoCard> next =
                dealMany(PhotoDeck::kNewCardWindow + added, [&] { return deck.Deal(); });
            for (const PhotoCard& card : fresh) {
                EXPECT_TRUE(next.contains(card))
                    << name(card) << " after " << before << " deals, " << added << " added";
            }
        }
    }
    for (const int before : {0, 5, 19}) {
        PhotoDeck deck{std::uint64_t(100 + before)};
        deck.Update(cards);
        QList<PhotoCard> dealt = dealMany(before, [&] { return deck.Deal(); });
        // Cards leave: the first dealt (when there is one) and up to four undealt; then the
        // dealt one comes back, which does not make it new.
        QList<PhotoCard> kept = cards;
        QList<PhotoCard> removed;
        if (!dealt.isEmpty())
            removed.append(kept.takeAt(kept.indexOf(dealt.first())));
        for (qsizetype i = kept.size() - 1; i >= 0 && removed.size() < 5; --i)
            if (!dealt.contains(kept[i]))
                removed.append(kept.takeAt(i));
        deck.Update(kept);
        if (!dealt.isEmpty()) {
            kept.append(dealt.first());
            deck.Update(kept);
        }
        dealt +=
            dealMany(int(kept.size()) -
                         int(std::count_if(dealt.cbegin(), dealt.cend(),
                                           [&](const PhotoCard& c) { return kept.contains(c); })),
                     [&] { return deck.Deal(); });
        QList<PhotoCard> round = dealt;
        round.removeIf([&](const PhotoCard& c) { return !kept.contains(c); });
        EXPECT_TRUE(eachOnce(round, kept)) << "the round goes on, after " << before;
        for (const PhotoCard& card : dealMany(3 * int(kept.size()), [&] { return deck.Deal(); }))
            EXPECT_FALSE(removed.contains(card) && !kept.contains(card)) << name(card);
    }
}

// The deck kept in a file goes on where the last run stopped.
TEST_F(PhotoDeckFile, TheNextRunContinuesTheRound)
{
    const QList<PhotoCard> cards = photoCards(20);
    QList<PhotoCard> dealt;
    for (const int run : {1, 2, 3}) {
        PhotoDeck deck{std::uint64_t(run)};
        deck.Update(cards);
        dealt += dealMany(run == 3 ? 6 : 7, [&] { return deck.DealShared(deckFile()); });
    }
    EXPECT_TRUE(eachOnce(dealt, cards));
}

// Two shows dealing from one file at once never deal a card twice in a round.
TEST_F(PhotoDeckFile, TwoDecksSharingAFileNeverDealACardTwiceInARound)
{
    const QList<PhotoCard> cards = photoCards(40);
    PhotoDeck decks[] = {PhotoDeck(11), PhotoDeck(12)};
    for (PhotoDeck& deck : decks)
        deck.Update(cards);
    for (int round = 0; round < 10; ++round) {
        std::atomic<int> claimed = 0;
        QList<PhotoCard> dealt[2];
        const auto show = [&](int i) {
            while (claimed.fetch_add(1) < int(cards.size()))
                if (const std::optional<PhotoCard> card = decks[i].DealShared(deckFile()))
                    dealt[i].append(*card);
        };
        std::thread first(show, 0);
        std::thread second(show, 1);
        first.join();
        second.join();
        EXPECT_TRUE(eachOnce(dealt[0] + dealt[1], cards)) << "round " << round;
    }
}

// A show whose walk is not over knows only part of the cards: it leaves the others in the
// shared deck for the show that knows them, instead of taking them out.
TEST_F(PhotoDeckFile, ADeckKnowingPartLeavesTheRestToTheOther)
{
    const QList<PhotoCard> cards = photoCards(10);
    PhotoDeck whole(21);
    whole.Update(cards);
    PhotoDeck part(22);
    part.Update(cards.mid(0, 4), false);
    for (int round = 0; round < 3; ++round) {
        const QList<PhotoCard> byPart = dealMany(4, [&] { return part.DealShared(deckFile()); });
        EXPECT_TRUE(eachOnce(byPart, cards.mid(0, 4))) << "round " << round;
        EXPECT_TRUE(
            eachOnce(dealMany(6, [&] { return whole.DealShared(deckFile()); }), cards.mid(4)))
            << "round " << round;
    }
    // A new round that the other show begins: once this one has dealt all it knows, it has to
    // repeat one of its own, but the other show's cards still come before any card of the
    // round comes again.
    const std::optional<PhotoCard> first = whole.DealShared(deckFile());
    ASSERT_TRUE(first);
    QList<PhotoCard> known = cards.mid(0, 4);
    known.removeAll(*first);
    EXPECT_TRUE(
        eachOnce(dealMany(int(known.size()), [&] { return part.DealShared(deckFile()); }), known));
    EXPECT_TRUE(part.DealShared(deckFile()));
    QList<PhotoCard> rest = cards.mid(4);
    rest.removeAll(*first);
    EXPECT_TRUE(
        eachOnce(dealMany(int(rest.size()), [&] { return whole.DealShared(deckFile()); }), rest));
}

// A damaged deck file is dealt anew, and a file that cannot be written leaves the deck to deal
// on its own; either way the deal stays fair.
TEST_F(PhotoDeckFile, ADamagedOrUnwritableFileStillDealsFairly)
{
    const QList<PhotoCard> cards = photoCards(12);
    {
        PhotoDeck deck(1);
        deck.Update(cards);
        dealMany(5, [&] { return deck.DealShared(deckFile()); });
    }
    const QByteArray good = ReadAll(deckFile());
    ASSERT_FALSE(good.isEmpty());
    QByteArray flipped = good;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 1);
    const std::pair<const char*, QByteArray> damaged[] = {
        {"empty", {}},
        {"cut short", good.left(good.size() - 3)},
        {"a bit flipped", flipped},
        {"not a deck", "some other file"},
    };
    const QString position = deckFile() + QStringLiteral(".next");
    const QByteArray goodPosition = ReadAll(position);
    for (const QString& file : {deckFile(), position}) {
        for (const auto& [what, bytes] : damaged) {
            WriteFile(deckFile(), good);
            WriteFile(position, goodPosition);
            WriteFile(file, bytes);
            PhotoDeck deck(2);
            deck.Update(cards);
            EXPECT_TRUE(eachOnce(dealMany(12, [&] { return deck.DealShared(deckFile()); }), cards))
                << what << ", " << file.toStdString();
        }
    }
    PhotoDeck deck(3);
    deck.Update(cards);
    const QString nowhere = deckFile() + QStringLiteral("/under/a/file"); // deckFile is a file
    EXPECT_TRUE(eachOnce(dealMany(12, [&] { return deck.DealShared(nowhere); }), cards));
    EXPECT_TRUE(eachOnce(dealMany(12, [&] { return deck.DealShared(nowhere); }), cards));
}

// Most deals leave the round's order as it was: only the position beside it is written anew.
TEST_F(PhotoDeckFile, ADealRewritesTheOrderOnlyWhenItChanges)
{
    const QList<PhotoCard> cards = photoCards(10);
    PhotoDeck deck(5);
    deck.Update(cards);
    ASSERT_TRUE(deck.DealShared(deckFile()));
    const QByteArray order = ReadAll(deckFile());
    const QByteArray position = ReadAll(deckFile() + QStringLiteral(".next"));
    ASSERT_FALSE(order.isEmpty());
    dealMany(8, [&] { return deck.DealShared(deckFile()); });
    EXPECT_EQ(ReadAll(deckFile()), order);
    EXPECT_NE(ReadAll(deckFile() + QStringLiteral(".next")), position);
    // The eleventh card begins a new round, in a new order.
    dealMany(2, [&] { return deck.DealShared(deckFile()); });
    EXPECT_NE(ReadAll(deckFile()), order);
}
