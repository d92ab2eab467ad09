#include "photos/PhotoLibrary.h"

#include "photos/PhotoIndex.h"
#include "photos/SharedPhotoLibrary.h"
#include "tests/unit/PhotoTreeFixture.h"
#include "tests/unit/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <numeric>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace catalogue;

namespace {

using Clock = std::chrono::steady_clock;

std::string name(const PhotoCard& card)
{
    return card.builtIn ? "built-in " + std::to_string(card.builtIn) : card.path.toStdString();
}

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

// Deals from the start of a round, the deck changed on the way: each card of cards dealt as
// often as any other, give or take one.
::testing::AssertionResult evenly(const QList<PhotoCard>& dealt, const QList<PhotoCard>& cards)
{
    QList<qsizetype> counts;
    for (const PhotoCard& card : cards)
        counts.append(dealt.count(card));
    if (const qsizetype unknown = dealt.size() - std::accumulate(counts.cbegin(), counts.cend(), 0))
        return ::testing::AssertionFailure() << unknown << " cards dealt that are not in the deck";
    const auto [least, most] = std::minmax_element(counts.cbegin(), counts.cend());
    if (*most - *least > 1)
        return ::testing::AssertionFailure()
               << name(cards[least - counts.cbegin()]) << " dealt " << *least << " times, "
               << name(cards[most - counts.cbegin()]) << " " << *most << " times";
    return ::testing::AssertionSuccess();
}

void waitUntilFinished(const PhotoLibrary& library)
{
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!library.Finished() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(library.Finished()) << "the walk never ended";
}

QList<PhotoCard> deal(PhotoLibrary& library, qsizetype count)
{
    QList<PhotoCard> dealt;
    for (qsizetype i = 0; i < count; ++i) {
        const std::optional<PhotoCard> card = library.Deal();
        if (!card) {
            ADD_FAILURE() << "nothing dealt at " << i;
            break;
        }
        dealt.append(*card);
    }
    return dealt;
}

class PhotoLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::pair<QByteArray, PhotoFormat> files[] = {
            {"a.jpg", PhotoFormat::Jpeg},
            {"b.png", PhotoFormat::Png},
            {"sub/c.gif", PhotoFormat::Gif},
            {"sub/d.tif", PhotoFormat::Tiff},
            {"e \xe9t\xe9.webp", PhotoFormat::WebP},
            {".hidden/f.jpg", PhotoFormat::Jpeg},
            {".g.png", PhotoFormat::Png},
        };
        for (const auto& [path, format] : files) {
            ASSERT_TRUE(tree_.write(path, PhotoBytes(format)));
            if (!path.startsWith('.'))
                photos_.append({0, tree_.textAt(path)});
        }
        ASSERT_TRUE(tree_.write("notes.jpg", "not a photograph, whatever its name says"));
    }

    QString cache() const { return cache_.filePath(QStringLiteral("halverin")); }
    std::unique_ptr<PhotoLibrary> library(QList<int> builtIns = {}) const
    {
        return std::make_unique<PhotoLibrary>(QStringList{tree_.rootText()}, true, builtIns,
                                              cache());
    }

    PhotoTree tree_;
    QList<PhotoCard> photos_;
    QTemporaryDir cache_;
};

} // namespace

// Every photograph (and every built-in picture given) once before any comes again.
TEST_F(PhotoLibraryTest, DealsEachCardOnceBeforeAnyAgain)
{
    for (const QList<int>& builtIns : {QList<int>{}, QList<int>{3, 20}}) {
        QList<PhotoCard> cards = photos_;
        for (const int n : builtIns)
            cards.append(PhotoCard{n, {}});
        const auto photos = library(builtIns);
        photos->Start();
        waitUntilFinished(*photos);
        EXPECT_EQ(photos->PhotoCount(), photos_.size());
        for (int round = 0; round < 3; ++round)
            EXPECT_TRUE(eachOnce(deal(*photos, cards.size()), cards))
                << "round " << round << ", " << builtIns.size() << " built-in";
    }
}

// No folders, or folders without photographs: only the built-in pictures, if any, are dealt.
TEST_F(PhotoLibraryTest, WithoutPhotographsOnlyTheBuiltInPicturesAreDealt)
{
    ASSERT_TRUE(tree_.write("empty/notes.txt", "words"));
    const QStringList cases[] = {{}, {tree_.textAt("empty")}, {tree_.textAt("no such folder")}};
    for (const QStringList& folders : cases) {
        for (const QList<int>& builtIns : {QList<int>{}, QList<int>{9}}) {
            PhotoLibrary photos(folders, true, builtIns, cache());
            photos.Start();
            waitUntilFinished(photos);
            EXPECT_EQ(photos.PhotoCount(), 0);
            for (int i = 0; i < 3; ++i) {
                const std::optional<PhotoCard> card = photos.Deal();
                if (builtIns.isEmpty())
                    EXPECT_FALSE(card) << folders.join(u':').toStdString();
                else
                    EXPECT_EQ(card, (PhotoCard{9, {}})) << folders.join(u':').toStdString();
            }
        }
    }
}

// A photograph that turned out broken is not dealt again.
TEST_F(PhotoLibraryTest, ForgottenPhotographsAreNotDealtAgain)
{
    const auto photos = library();
    photos->Start();
    waitUntilFinished(*photos);
    QList<PhotoCard> dealt = deal(*photos, 2);
    const PhotoCard broken = photos_.takeAt(photos_.indexOf(dealt.last()));
    photos->Forget(broken.path);
    EXPECT_EQ(photos->PhotoCount(), photos_.size());
    const QList<PhotoCard> after = deal(*photos, 4 * photos_.size());
    EXPECT_FALSE(after.contains(broken));
    dealt.removeAll(broken);
    EXPECT_TRUE(evenly(dealt + after, photos_));

    // Forgotten before the walk (and the index) knew it; the one forgotten above is not
    // forgotten by this library.
    QDir(cache()).removeRecursively();
    const auto fresh = library();
    const PhotoCard early = photos_.takeFirst();
    photos_.append(broken);
    fresh->Forget(early.path);
    fresh->Start();
    waitUntilFinished(*fresh);
    EXPECT_EQ(fresh->PhotoCount(), photos_.size());
    EXPECT_TRUE(eachOnce(deal(*fresh, photos_.size()), photos_));
}

// The next run continues the round, knows the photographs from the index at once, and notices
// the files added and removed since; the index is rewritten with them.
TEST_F(PhotoLibraryTest, TheNextRunContinuesFromTheIndexAndTheDeck)
{
    QList<PhotoCard> dealt;
    {
        const auto first = library();
        first->Start();
        waitUntilFinished(*first);
        dealt = deal(*first, 2);
    }
    {
        const auto second = library();
        second->Start();
        dealt += deal(*second, photos_.size() - 2);
        EXPECT_TRUE(eachOnce(dealt, photos_)) << "one round over two runs";
        waitUntilFinished(*second);
    }
    ASSERT_TRUE(QFile::remove(photos_.takeFirst().path));
    ASSERT_TRUE(tree_.write("sub/new.bmp", PhotoBytes(PhotoFormat::Bmp)));
    const PhotoCard added{0, tree_.textAt("sub/new.bmp")};
    const auto third = library();
    third->Start();
    waitUntilFinished(*third);
    EXPECT_EQ(third->PhotoCount(), photos_.size() + 1);
    const QList<PhotoCard> next = deal(*third, PhotoDeck::kNewCardWindow + 1);
    EXPECT_TRUE(next.contains(added)) << "a new photograph is dealt soon";
    photos_.append(added);
    QList<PhotoCard> distinct;
    for (const PhotoCard& card : next + deal(*third, 3 * photos_.size()))
        if (!distinct.contains(card))
            distinct.append(card);
    EXPECT_TRUE(eachOnce(distinct, photos_)) << "every photograph dealt, never the one removed";

    const std::optional<QList<PhotoRecord>> index =
        PhotoIndex(cache(), {tree_.rootText()}, true).Read();
    ASSERT_TRUE(index);
    QList<PhotoCard> indexed;
    for (const PhotoRecord& record : *index)
        indexed.append({0, record.path});
    EXPECT_TRUE(eachOnce(indexed, photos_));
}

// Without a folder given, the index and the deck go to the user's cache folder.
TEST_F(PhotoLibraryTest, KeepsItsFilesInTheUsersCacheFolder)
{
    const QString home = cache_.filePath(QStringLiteral("home"));
    const QString xdg = cache_.filePath(QStringLiteral("xdg cache"));
    const struct {
        std::optional<QByteArray> cacheHome;
        QString folder;
    } cases[] = {
        {QFile::encodeName(xdg), xdg + QStringLiteral("/halverin")},
        {std::nullopt, home + QStringLiteral("/.cache/halverin")},
        {QByteArray("relative/cache"), home + QStringLiteral("/.cache/halverin")},
    };
    const ScopedEnv homeEnv("HOME", QFile::encodeName(home));
    for (const auto& c : cases) {
        const ScopedEnv cacheEnv("XDG_CACHE_HOME", c.cacheHome);
        {
            PhotoLibrary photos({tree_.rootText()}, true, {});
            photos.Start();
            waitUntilFinished(photos);
            EXPECT_TRUE(photos.Deal());
        }
        EXPECT_TRUE(PhotoIndex(c.folder, {tree_.rootText()}, true).Read())
            << c.folder.toStdString();
        EXPECT_EQ(QDir(c.folder).entryList(QDir::Files).size(), 4)
            << "index, deck, its position and its lock";
        QDir(c.folder).removeRecursively();
    }
}

// A start with an index has its photographs at once, whatever the walk still has to do, and a
// library dropped in the middle of a long walk stops at once.
TEST_F(PhotoLibraryTest, StartsFromTheIndexAndStopsMidWalkAtOnce)
{
    // Many files that are no photographs make a walk that takes a while (they are read at
    // every walk: the index keeps only photographs).
    for (int folder = 0; folder < 20; ++folder)
        for (int file = 0; file < 1000; ++file)
            ASSERT_TRUE(tree_.write(
                "many/" + QByteArray::number(folder) + '/' + QByteArray::number(file), {}));
    const auto walkStarted = Clock::now();
    {
        const auto first = library();
        first->Start();
        waitUntilFinished(*first);
    }
    const auto walk = Clock::now() - walkStarted;
    int caughtWalking = 0;
    for (int run = 0; run < 3; ++run) {
        auto next = library();
        next->Start();
        const qint64 known = next->PhotoCount();
        const std::optional<PhotoCard> card = next->Deal();
        const bool walking = !next->Finished();
        const auto stopping = Clock::now();
        next.reset();
        const auto stop = Clock::now() - stopping;
        if (!walking)
            continue; // the walk outran the test: this run tells nothing
        ++caughtWalking;
        EXPECT_EQ(known, photos_.size()) << "known from the index before the walk found them";
        EXPECT_TRUE(card && photos_.contains(*card));
        // Measured against the whole walk in the same run, not against a clock: a loaded
        // machine slows both alike, and a library that walked on before stopping takes about
        // as long as the walk.
        EXPECT_LT(stop, walk / 2) << "a whole walk takes "
                                  << std::chrono::duration<double, std::milli>(walk).count()
                                  << " ms";
    }
    // A photograph forgotten while the walk goes on is not brought back when the walk finds it.
    const auto last = library();
    last->Start();
    const std::optional<PhotoCard> broken = last->Deal();
    ASSERT_TRUE(broken);
    last->Forget(broken->path);
    caughtWalking += last->Finished() ? 0 : 1;
    waitUntilFinished(*last);
    EXPECT_EQ(last->PhotoCount(), photos_.size() - 1);
    EXPECT_FALSE(deal(*last, 3 * photos_.size()).contains(*broken));
    if (caughtWalking == 0)
        GTEST_SKIP() << "every walk was over before the first deal";
}

// Start leaves the index to the walk's thread; what is dealt and counted waits for it.
TEST_F(PhotoLibraryTest, StartDoesNotWaitForTheIndex)
{
    {
        const auto first = library();
        first->Start();
        waitUntilFinished(*first);
    }
    // A pipe in the index's place: whoever opens it to read waits until a writer comes.
    const QByteArray indexFile =
        QFile::encodeName(PhotoIndex(cache(), {tree_.rootText()}, true).FilePath());
    ASSERT_EQ(::unlink(indexFile.constData()), 0);
    ASSERT_EQ(::mkfifo(indexFile.constData(), 0600), 0);
    const auto photos = library();
    auto starting = std::async(std::launch::async, [&photos] { photos->Start(); });
    const bool returned = starting.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // A writer that comes and goes lets the reader through (a pipe is no index: none is read).
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    bool opened = false;
    while (!opened && Clock::now() < deadline) {
        const int fd = ::open(indexFile.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        opened = fd >= 0;
        if (opened)
            ::close(fd);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    starting.wait();
    EXPECT_TRUE(returned) << "Start waited for the index to be read";
    ASSERT_TRUE(opened) << "nobody opened the index";
    waitUntilFinished(*photos);
    EXPECT_EQ(photos->PhotoCount(), photos_.size());
    EXPECT_TRUE(eachOnce(deal(*photos, photos_.size()), photos_));
}

// The shows of several monitors in one process deal from one library of their folders.
TEST_F(PhotoLibraryTest, ShowsOfOneProcessShareTheLibraryOfTheirFolders)
{
    const QStringList folders{tree_.rootText()};
    auto first = SharedPhotoLibrary(folders, true, {}, cache());
    auto second = SharedPhotoLibrary(folders, true, {}, cache());
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    // Other folders, subfolders or built-in cards: a library of their own.
    EXPECT_NE(SharedPhotoLibrary({tree_.textAt("sub")}, true, {}, cache()), first);
    EXPECT_NE(SharedPhotoLibrary(folders, false, {}, cache()), first);
    EXPECT_NE(SharedPhotoLibrary(folders, true, {4}, cache()), first);
    // Started by each show; dealt from two threads, each card once a round.
    first->Start();
    second->Start();
    waitUntilFinished(*first);
    QList<PhotoCard> dealt[2];
    {
        std::thread other([&] { dealt[1] = deal(*second, photos_.size()); });
        dealt[0] = deal(*first, photos_.size());
        other.join();
    }
    EXPECT_TRUE(evenly(dealt[0] + dealt[1], photos_));
    // Kept by its users alone.
    const std::weak_ptr<PhotoLibrary> kept = first;
    first.reset();
    second.reset();
    EXPECT_TRUE(kept.expired());
}
