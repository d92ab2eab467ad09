#include "platform/process/MusicLock.h"
#include "saver/Music.h"

#include "MusicTestSupport.h"
#include "tests/unit/ChildMode.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The tests take their locks in a folder of their own, named to the children in this variable.
const char* const kFolderVariable = "HALVERIN_TEST_MUSIC_LOCK_FOLDER";

// Child "hold": takes the music lock, says so, and waits to be killed.
const bool holdRegistered = RegisterChildMode("music-lock-hold", [] {
    MusicLock lock(qgetenv(kFolderVariable));
    std::printf("%s\n", lock.takeIfFree() && lock.held() ? "held" : "refused");
    std::fflush(stdout);
    for (;;)
        ::pause();
    return 0;
});

// Runs the event loop until `done` holds or ten seconds have passed; the milliseconds taken.
qint64 WaitUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return clock.elapsed();
}

// Runs the event loop long enough for a waiting copy to retry a few times.
void LetWaitersRetry() { SettleEvents(3 * MusicLock::kRetryMilliseconds); }

// A show's music on an offline output; `started` once a song was opened.
struct ShowMusic {
    Music music{std::make_unique<MediaPlayer>(std::make_unique<OfflineAudioOutput>())};
    bool started() { return !music.musicPlayer().fileName().isEmpty(); }
};

class MusicLockTest : public ::testing::Test {
protected:
    QTemporaryDir folderDir_; // mode 0700: private, as a lock folder must be
    QByteArray folder_ = QFile::encodeName(folderDir_.path());
    QTemporaryDir songs_;

    QString songFolder()
    {
        EXPECT_TRUE(miditest::WriteFile(songs_.filePath(QStringLiteral("song.mid")),
                                        miditest::HeldChord(30)));
        return songs_.path() + u'/';
    }
    void start(ShowMusic& show, Music::Turn turn)
    {
        show.music.StartMusicInTurn(songFolder(), songs_.path(), turn, folder_);
    }
};

} // namespace

// The copies a daemon runs take turns: the first plays, the next one starts when the first
// stops (within a few of its retries), and the one after waits for that one in turn.
TEST_F(MusicLockTest, CopiesPlayOneAfterAnother)
{
    ShowMusic first, second, third;
    start(first, Music::Turn::Wait);
    EXPECT_TRUE(first.started()) << "the lock was free: the first copy plays at once";
    start(second, Music::Turn::Wait);
    start(third, Music::Turn::Wait);
    LetWaitersRetry();
    EXPECT_FALSE(second.started());
    EXPECT_FALSE(third.started());

    first.music.StopMusic();
    const qint64 handover = WaitUntil([&] { return second.started() || third.started(); });
    EXPECT_TRUE(second.started() != third.started())
        << "exactly one takes over, after " << handover << " ms";
    EXPECT_LE(handover, 3 * MusicLock::kRetryMilliseconds);

    (second.started() ? second : third).music.StopMusic();
    WaitUntil([&] { return second.started() && third.started(); });
    EXPECT_TRUE(second.started() && third.started()) << "the last copy plays after the second";
}

// A show of Halverin's own (/s, or the setup dialog's Test) never waits; it holds the turn
// when it is free, so that a daemon's copies started meanwhile keep silent.
TEST_F(MusicLockTest, OwnShowsPlayAtOnceAndHoldAFreeTurn)
{
    ShowMusic daemonCopy, ownShow, laterCopy;
    start(daemonCopy, Music::Turn::Wait);
    start(ownShow, Music::Turn::AtOnce);
    ASSERT_TRUE(daemonCopy.started());
    EXPECT_TRUE(ownShow.started()) << "the turn was taken, and the show plays all the same";

    daemonCopy.music.StopMusic();
    ShowMusic secondOwnShow;
    start(secondOwnShow, Music::Turn::AtOnce); // takes the turn the daemon's copy let go
    ownShow.music.StopMusic();
    start(laterCopy, Music::Turn::Wait);
    LetWaitersRetry();
    EXPECT_FALSE(laterCopy.started()) << "the own show that took the free turn holds it";
    secondOwnShow.music.StopMusic();
    WaitUntil([&] { return laterCopy.started(); });
    EXPECT_TRUE(laterCopy.started());
}

// A copy that ends while it waits lets the turn pass to the others instead of taking it.
TEST_F(MusicLockTest, ACopyEndedWhileWaitingNeverTakesTheTurn)
{
    ShowMusic holder, waiter;
    start(holder, Music::Turn::Wait);
    start(waiter, Music::Turn::Wait);
    waiter.music.StopMusic();
    holder.music.StopMusic();
    LetWaitersRetry();
    EXPECT_FALSE(waiter.started());
    MusicLock next(folder_);
    EXPECT_TRUE(next.takeIfFree() && next.held()) << "the ended copy holds the lock";
}

// The kernel lets go of a killed holder's lock: the waiting copy plays.
TEST_F(MusicLockTest, AKilledHolderHandsOver)
{
    QProcess holder;
    StartChildMode(holder, "music-lock-hold",
                   {{QString::fromLatin1(kFolderVariable), QFile::decodeName(folder_)}});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readLine().trimmed(), "held");

    bool turn = false;
    MusicLock waiter(folder_);
    waiter.waitForTurn([&] { turn = true; });
    EXPECT_FALSE(turn);
    holder.kill(); // SIGKILL: the holder gets no chance to let go itself
    ASSERT_TRUE(holder.waitForFinished(10000));
    WaitUntil([&] { return turn; });
    EXPECT_TRUE(turn && waiter.held());
}

// Where no lock can be had the show plays as if it were alone; and the music lock is not the
// single-instance lock, which a show of Halverin's own holds while it plays.
TEST_F(MusicLockTest, NoLockPlaceMeansNoWaitAndTheSaverLockIsAnother)
{
    bool turn = false;
    MusicLock nowhere{QByteArray()};
    nowhere.waitForTurn([&] { turn = true; });
    EXPECT_TRUE(turn);
    EXPECT_FALSE(nowhere.held());

    const SingleInstance running(QString::fromLatin1(SingleInstance::kSaverLockName), folder_);
    ASSERT_EQ(running.outcome(), SingleInstance::Outcome::Acquired);
    MusicLock music(folder_);
    EXPECT_TRUE(music.takeIfFree() && music.held());
}
