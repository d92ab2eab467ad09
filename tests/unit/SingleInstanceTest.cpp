#include "platform/process/SingleInstance.h"

#include "common/TempDir.h"
#include "tests/unit/ChildMode.h"
#include "tests/unit/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Outcome = SingleInstance::Outcome;

const char* Name(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Acquired:
        return "Acquired";
    case Outcome::HeldElsewhere:
        return "HeldElsewhere";
    case Outcome::Unavailable:
        return "Unavailable";
    }
    return "?";
}

// Child "probe": reports what it gets and ends. Child "hold": takes the lock, reports, and
// waits to be killed.
const bool probeRegistered = RegisterChildMode("single-instance-probe", [] {
    const SingleInstance lock;
    std::printf("%s\n", Name(lock.outcome()));
    return 0;
});

const bool holdRegistered = RegisterChildMode("single-instance-hold", [] {
    const SingleInstance lock;
    std::printf("%s\n", Name(lock.outcome()));
    std::fflush(stdout);
    for (;;)
        ::pause();
    return 0;
});

class SingleInstanceTest : public PrivateRuntimeDir {
protected:
    void start(QProcess& child, const char* mode)
    {
        StartChildMode(child, mode, {{QStringLiteral("XDG_RUNTIME_DIR"), runtime()}});
        ASSERT_TRUE(child.waitForStarted(10000));
    }

    // What the child printed on its first line.
    std::string firstLine(QProcess& child)
    {
        while (!child.canReadLine())
            if (!child.waitForReadyRead(10000))
                return "(no answer)";
        return child.readLine().trimmed().toStdString();
    }

    std::string probe()
    {
        QProcess child;
        start(child, "single-instance-probe");
        const std::string answer = firstLine(child);
        child.waitForFinished(10000);
        return answer;
    }
};

TEST_F(SingleInstanceTest, LockFileIsNamedAfterTheSemaphoreInTheRuntimeFolder)
{
    const SingleInstance lock;
    ASSERT_EQ(lock.outcome(), Outcome::Acquired);
    struct stat info {};
    ASSERT_EQ(
        ::lstat(QFile::encodeName(runtime() + QStringLiteral("/QVSaverSemaphore")).constData(),
                &info),
        0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// Wherever the media go, all copies meet at the same lock: with the shared media folder
// unusable every run unpacks into a folder of its own, and still only one runs.
TEST_F(SingleInstanceTest, TheLockDoesNotFollowTheMediaIntoAFallbackFolder)
{
    QFile planted(tempDir().chopped(1));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    ASSERT_NE(TempDir(), tempDir());
    QProcess holder;
    start(holder, "single-instance-hold");
    ASSERT_EQ(firstLine(holder), "Acquired");
    EXPECT_EQ(SingleInstance().outcome(), Outcome::HeldElsewhere);
    EXPECT_EQ(probe(), "HeldElsewhere");
    holder.kill();
    holder.waitForFinished(10000);
    RemoveOwnTempDir();
}

TEST_F(SingleInstanceTest, SecondHolderIsRefusedUntilTheFirstReleases)
{
    {
        const SingleInstance first;
        ASSERT_EQ(first.outcome(), Outcome::Acquired);
        EXPECT_EQ(SingleInstance().outcome(), Outcome::HeldElsewhere);
        EXPECT_EQ(probe(), "HeldElsewhere") << "another process is refused too";
    }
    EXPECT_EQ(probe(), "Acquired") << "released on destruction";

    SingleInstance again;
    ASSERT_EQ(again.outcome(), Outcome::Acquired);
    again.close();
    again.close();
    EXPECT_EQ(SingleInstance().outcome(), Outcome::Acquired) << "released by close()";
}

TEST_F(SingleInstanceTest, OtherNamesDoNotConflict)
{
    const SingleInstance saver;
    EXPECT_EQ(SingleInstance(QStringLiteral("OtherSemaphore")).outcome(), Outcome::Acquired);
}

TEST_F(SingleInstanceTest, KilledHolderDoesNotBlockTheNextStart)
{
    QProcess holder;
    start(holder, "single-instance-hold");
    ASSERT_EQ(firstLine(holder), "Acquired");
    EXPECT_EQ(SingleInstance().outcome(), Outcome::HeldElsewhere);

    holder.kill(); // SIGKILL: the holder gets no chance to clean up
    ASSERT_TRUE(holder.waitForFinished(10000));

    EXPECT_EQ(SingleInstance().outcome(), Outcome::Acquired);
}

TEST_F(SingleInstanceTest, PlantedSymlinkIsNotFollowed)
{
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    ASSERT_EQ(
        ::symlink(QFile::encodeName(victim).constData(),
                  QFile::encodeName(runtime() + QStringLiteral("/QVSaverSemaphore")).constData()),
        0);
    EXPECT_EQ(SingleInstance().outcome(), Outcome::Unavailable);
    EXPECT_FALSE(QFile::exists(victim));
}

// A runtime folder that others may write to, or none at all: the lock goes to a folder of the
// user's home; with no home either, the program carries on unprotected.
class SingleInstanceLockFolderTest : public ::testing::Test {
protected:
    QTemporaryDir home_;
    QTemporaryDir runtime_;
    ScopedEnv homeEnv_{"HOME", QFile::encodeName(home_.path())};
    ScopedEnv stateEnv_{"XDG_STATE_HOME", std::nullopt};
    ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path())};
};

TEST_F(SingleInstanceLockFolderTest, ASharedRuntimeFolderSendsTheLockHome)
{
    ASSERT_EQ(::chmod(QFile::encodeName(runtime_.path()).constData(), 0777), 0);
    const QByteArray expected = QFile::encodeName(home_.path()) + "/.local/state/halverin";
    EXPECT_EQ(SingleInstance::LockFolder(), expected);
    const SingleInstance lock;
    EXPECT_EQ(lock.outcome(), Outcome::Acquired);
    EXPECT_TRUE(QFile::exists(QFile::decodeName(expected) + QStringLiteral("/QVSaverSemaphore")));
    EXPECT_FALSE(QFile::exists(runtime_.path() + QStringLiteral("/QVSaverSemaphore")));
    struct stat info {};
    ASSERT_EQ(::lstat(expected.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(SingleInstanceLockFolderTest, APlantedStateFolderIsRefused)
{
    const ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const QString state = home_.path() + QStringLiteral("/state");
    const ScopedEnv stateEnv("XDG_STATE_HOME", QFile::encodeName(state));
    ASSERT_TRUE(QDir().mkpath(state));
    QTemporaryDir elsewhere;
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path()).constData(),
                        QFile::encodeName(state + QStringLiteral("/halverin")).constData()),
              0);
    EXPECT_TRUE(SingleInstance::LockFolder().isEmpty());
    EXPECT_EQ(SingleInstance().outcome(), Outcome::Unavailable);
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

TEST_F(SingleInstanceLockFolderTest, NoRuntimeFolderAndNoHomeCarriesOnUnprotected)
{
    const ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnv home("HOME", QByteArray("/nonexistent-halverin-test/home"));
    EXPECT_EQ(SingleInstance().outcome(), Outcome::Unavailable);
}

} // namespace
