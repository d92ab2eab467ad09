#include "platform/process/SingleInstance.h"

#include "tests/unit/ChildMode.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <pwd.h>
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

// The lock tests take their locks in a folder of their own (the user's real lock place may be
// held by a running show, or by another test run), named to the children in this variable.
const char* const kFolderVariable = "HALVERIN_TEST_LOCK_FOLDER";

// Child "probe": reports what it gets and ends. Child "hold": takes the lock, reports, and
// waits to be killed.
const bool probeRegistered = RegisterChildMode("single-instance-probe", [] {
    const SingleInstance lock(QString::fromLatin1(SingleInstance::kSaverLockName),
                              qgetenv(kFolderVariable));
    std::printf("%s\n", Name(lock.outcome()));
    return 0;
});

const bool holdRegistered = RegisterChildMode("single-instance-hold", [] {
    const SingleInstance lock(QString::fromLatin1(SingleInstance::kSaverLockName),
                              qgetenv(kFolderVariable));
    std::printf("%s\n", Name(lock.outcome()));
    std::fflush(stdout);
    for (;;)
        ::pause();
    return 0;
});

// Child "where": prints the folder the program would lock in, as its environment stands.
const bool whereRegistered = RegisterChildMode("single-instance-where", [] {
    std::printf("%s\n", SingleInstance::LockFolder().constData());
    return 0;
});

// What the child printed on its first line.
std::string FirstLine(QProcess& child)
{
    while (!child.canReadLine())
        if (!child.waitForReadyRead(10000))
            return "(no answer)";
    return child.readLine().trimmed().toStdString();
}

class SingleInstanceTest : public ::testing::Test {
protected:
    QTemporaryDir folderDir_; // made with mode 0700: private, as a lock folder must be
    QByteArray folder_ = QFile::encodeName(folderDir_.path());

    // The lock of that name in the test's folder.
    SingleInstance take(const char* name = SingleInstance::kSaverLockName)
    {
        return SingleInstance(QString::fromLatin1(name), folder_);
    }
    Outcome outcome() { return take().outcome(); }

    void start(QProcess& child, const char* mode)
    {
        StartChildMode(child, mode,
                       {{QString::fromLatin1(kFolderVariable), QFile::decodeName(folder_)}});
        ASSERT_TRUE(child.waitForStarted(10000));
    }

    std::string probe()
    {
        QProcess child;
        start(child, "single-instance-probe");
        const std::string answer = FirstLine(child);
        child.waitForFinished(10000);
        return answer;
    }
};

TEST_F(SingleInstanceTest, LockFileIsNamedAfterTheSemaphoreInTheLockFolder)
{
    const SingleInstance held = take();
    ASSERT_EQ(held.outcome(), Outcome::Acquired);
    struct stat info {};
    ASSERT_EQ(::lstat((folder_ + "/QVSaverSemaphore").constData(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(SingleInstanceTest, SecondHolderIsRefusedUntilTheFirstReleases)
{
    {
        const SingleInstance first = take();
        ASSERT_EQ(first.outcome(), Outcome::Acquired);
        EXPECT_EQ(outcome(), Outcome::HeldElsewhere);
        EXPECT_EQ(probe(), "HeldElsewhere") << "another process is refused too";
    }
    EXPECT_EQ(probe(), "Acquired") << "released on destruction";

    SingleInstance again = take();
    ASSERT_EQ(again.outcome(), Outcome::Acquired);
    again.close();
    again.close();
    EXPECT_EQ(outcome(), Outcome::Acquired) << "released by close()";
}

TEST_F(SingleInstanceTest, OtherNamesDoNotConflict)
{
    const SingleInstance saver = take();
    EXPECT_EQ(take("OtherSemaphore").outcome(), Outcome::Acquired);
}

TEST_F(SingleInstanceTest, KilledHolderDoesNotBlockTheNextStart)
{
    QProcess holder;
    start(holder, "single-instance-hold");
    ASSERT_EQ(FirstLine(holder), "Acquired");
    EXPECT_EQ(outcome(), Outcome::HeldElsewhere);

    holder.kill(); // SIGKILL: the holder gets no chance to clean up
    ASSERT_TRUE(holder.waitForFinished(10000));

    EXPECT_EQ(outcome(), Outcome::Acquired);
}

// Nothing that stands in the lock file's place is used: a symlink is not followed, a FIFO or a
// folder is no lock file.
TEST_F(SingleInstanceTest, OnlyARegularFileOfItsOwnIsALockFile)
{
    const QByteArray path = folder_ + "/QVSaverSemaphore";
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    const std::function<int()> plants[] = {
        [&] { return ::symlink(QFile::encodeName(victim).constData(), path.constData()); },
        [&] { return ::mkfifo(path.constData(), 0600); },
        [&] { return ::mkdir(path.constData(), 0700); },
    };
    for (const auto& plant : plants) {
        ASSERT_EQ(plant(), 0);
        EXPECT_EQ(outcome(), Outcome::Unavailable);
        EXPECT_FALSE(QFile::exists(victim));
        ASSERT_EQ(::remove(path.constData()), 0);
    }
}

// One user, one lock: every process of the user finds the same lock folder, whatever its
// environment says about runtime, state, home and temporary folders, and it is the one the
// user id leads to.
TEST(SingleInstanceLockPlace, IsTheSameInEveryEnvironmentOfTheUser)
{
    QTemporaryDir scratch;
    const QString base = scratch.path();
    for (const char* sub : {"/runA", "/runB", "/homeA", "/homeB", "/stateA", "/tmpA"})
        ASSERT_TRUE(QDir().mkpath(base + QString::fromLatin1(sub)));
    ASSERT_EQ(::chmod(QFile::encodeName(base + QStringLiteral("/runA")).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(base + QStringLiteral("/runB")).constData(), 0700), 0);
    // A media folder that is not private: the media go elsewhere, the lock must not follow.
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/tmpA/halverin-%1").arg(::geteuid())));
    ASSERT_EQ(::chmod(QFile::encodeName(base + QStringLiteral("/tmpA/halverin-%1").arg(::geteuid()))
                          .constData(),
                      0755),
              0);

    using Env = QList<QPair<QString, QString>>;
    const auto var = [](const char* name, const QString& value) {
        return QPair<QString, QString>(QString::fromLatin1(name), value);
    };
    const struct Case {
        const char* what;
        Env environment;
        QStringList unset;
    } cases[] = {
        {"runtime folder A", {var("XDG_RUNTIME_DIR", base + "/runA")}, {}},
        {"runtime folder B, other home",
         {var("XDG_RUNTIME_DIR", base + "/runB"), var("HOME", base + "/homeB")},
         {}},
        {"no runtime folder", {}, {QStringLiteral("XDG_RUNTIME_DIR")}},
        {"no runtime folder, state folder A",
         {var("XDG_STATE_HOME", base + "/stateA")},
         {QStringLiteral("XDG_RUNTIME_DIR")}},
        {"no runtime folder, other home",
         {var("HOME", base + "/homeA")},
         {QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("XDG_STATE_HOME")}},
        {"no home at all", {}, {QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("HOME")}},
        {"media folder planted",
         {var("TMPDIR", base + "/tmpA")},
         {QStringLiteral("XDG_RUNTIME_DIR")}},
    };

    const SingleInstance::Places places = SingleInstance::Places::OfThisUser();
    EXPECT_EQ(places.runtimeFolder, "/run/user/" + QByteArray::number(::geteuid()));
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(places.home, QByteArray(entry->pw_dir));
    const QByteArray expected = SingleInstance::LockFolder(places);
    ASSERT_FALSE(expected.isEmpty()) << "this user has no usable lock folder";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : c.unset)
            env.remove(name);
        for (const auto& [name, value] : c.environment)
            env.insert(name, value);
        env.insert(QStringLiteral("HALVERIN_TEST_CHILD"), QStringLiteral("single-instance-where"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(child.waitForStarted(10000));
        EXPECT_EQ(FirstLine(child), expected.toStdString());
        child.waitForFinished(10000);
    }
}

// The choice between the two places, on folders made for the test.
class SingleInstanceLockFolderTest : public ::testing::Test {
protected:
    QTemporaryDir scratch_;
    QByteArray runtime_ = QFile::encodeName(scratch_.path()) + "/run";
    QByteArray home_ = QFile::encodeName(scratch_.path()) + "/home";
    QByteArray homeFolder_ = home_ + "/.local/state/halverin";
    SingleInstance::Places places_{runtime_, home_};

    void SetUp() override { ASSERT_EQ(::mkdir(home_.constData(), 0755), 0); }
    static unsigned Mode(const QByteArray& path)
    {
        struct stat info {};
        return ::lstat(path.constData(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
};

TEST_F(SingleInstanceLockFolderTest, APrivateRuntimeFolderHoldsTheLock)
{
    ASSERT_EQ(::mkdir(runtime_.constData(), 0700), 0);
    EXPECT_EQ(SingleInstance::LockFolder(places_), runtime_);
    EXPECT_FALSE(QFile::exists(QFile::decodeName(home_ + "/.local"))) << "the home is left alone";
}

// A runtime folder that is missing, open to others, not a real folder or not the user's own
// sends the lock to the home, into a folder made private there.
TEST_F(SingleInstanceLockFolderTest, AnyOtherRuntimeFolderSendsTheLockHome)
{
    QTemporaryDir privateElsewhere;
    const struct Case {
        const char* what;
        std::function<int(const QByteArray&)> make;
        bool onlyAsRoot;
    } cases[] = {
        {"missing", [](const QByteArray&) { return 0; }, false},
        {"open to the group", [](const QByteArray& p) { return ::mkdir(p.constData(), 0750); },
         false},
        {"open to others", [](const QByteArray& p) { return ::mkdir(p.constData(), 0701); }, false},
        {"a symlink to a private folder",
         [&](const QByteArray& p) {
             return ::symlink(QFile::encodeName(privateElsewhere.path()).constData(),
                              p.constData());
         },
         false},
        {"a file", [](const QByteArray& p) { return ::mknod(p.constData(), S_IFREG | 0700, 0); },
         false},
        {"another user's",
         [](const QByteArray& p) {
             return ::mkdir(p.constData(), 0700) == 0 ? ::chown(p.constData(), 65534, 65534) : -1;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.onlyAsRoot && ::geteuid() != 0)
            continue;
        ASSERT_EQ(c.make(runtime_), 0);
        EXPECT_EQ(SingleInstance::LockFolder(places_), homeFolder_);
        EXPECT_EQ(Mode(homeFolder_), 0700u);
        EXPECT_EQ(Mode(home_ + "/.local/state"), 0700u);
        const SingleInstance held(QString::fromLatin1(SingleInstance::kSaverLockName),
                                  SingleInstance::LockFolder(places_));
        EXPECT_EQ(held.outcome(), Outcome::Acquired);
        EXPECT_TRUE(QFile::exists(QFile::decodeName(homeFolder_ + "/QVSaverSemaphore")));
        EXPECT_FALSE(QFile::exists(QFile::decodeName(runtime_ + "/QVSaverSemaphore")));
        ::remove(runtime_.constData());
    }
}

// A home lock folder that is not the user's private folder is refused, and nothing is written
// where it leads: the program then carries on unprotected.
TEST_F(SingleInstanceLockFolderTest, AnUnsafeHomeFolderIsRefused)
{
    QTemporaryDir elsewhere;
    const QByteArray state = home_ + "/.local/state";
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(state)));
    const struct Case {
        const char* what;
        std::function<int()> make;
    } cases[] = {
        {"a symlink",
         [&] {
             return ::symlink(QFile::encodeName(elsewhere.path()).constData(),
                              homeFolder_.constData());
         }},
        {"open to others", [&] { return ::mkdir(homeFolder_.constData(), 0755); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.make(), 0);
        EXPECT_TRUE(SingleInstance::LockFolder(places_).isEmpty());
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
        ::remove(homeFolder_.constData());
    }
}

TEST_F(SingleInstanceLockFolderTest, NoRuntimeFolderAndNoHomeCarriesOnUnprotected)
{
    for (const QByteArray& home : {QByteArray("/nonexistent-halverin-test/home"), QByteArray(),
                                   QByteArray("relative/home"), QByteArray("/")}) {
        SCOPED_TRACE(home.constData());
        const SingleInstance::Places places{runtime_, home};
        EXPECT_TRUE(SingleInstance::LockFolder(places).isEmpty());
        EXPECT_EQ(SingleInstance(QString::fromLatin1(SingleInstance::kSaverLockName),
                                 SingleInstance::LockFolder(places))
                      .outcome(),
                  Outcome::Unavailable);
    }
}

} // namespace
