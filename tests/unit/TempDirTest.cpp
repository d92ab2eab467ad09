/*
 * Checks where TempDir() puts its folder and that it settles only for a private one, with real
 * directories, child processes and changed environment variables. The shared folder is "halverin"
 * in the runtime directory; a fallback or a process's own folder is "halverin-UID-" with a suffix
 * beside it; without a usable runtime directory it is "halverin-UID" under TMPDIR or /tmp.
 * UseOwnTempDir() switches a state of the whole process, so the fixture that uses it switches it
 * back after each test. Child processes play the other copies of the program, live or killed.
 */
#include "common/TempDir.h"

#include "tests/unit/ChildMode.h"
#include "tests/unit/FileHelpers.h"
#include "tests/unit/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

// The POSIX calls need the name in the file system's encoding. The returned bytes live to the end
// of the calling expression, so constData() may be used within the call but not kept.
QByteArray Local(const QString& path) { return QFile::encodeName(path); }

// The folder is a real directory of ours with mode 0700.
void ExpectPrivateFolder(const QString& folder)
{
    // Users of the folder append file names directly, as in own + "flags.bmp", so the slash is
    // part of what TempDir() promises.
    ASSERT_TRUE(folder.endsWith(u'/')) << folder.toStdString();
    struct stat info {};
    ASSERT_EQ(::lstat(Local(folder).constData(), &info), 0) << folder.toStdString();
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::geteuid());
    // The mask 07777 keeps the set-user-ID, set-group-ID and sticky bits in the comparison, so
    // those must be clear as well.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

QString Uid() { return QString::number(::geteuid()); }

class TempDirTest : public PrivateRuntimeDir {};

TEST_F(TempDirTest, UsesPrivateFolderInRuntimeDirAndCreatesIt)
{
    const QString folder = TempDir();
    EXPECT_EQ(folder, tempDir());
    ExpectPrivateFolder(folder);
    EXPECT_EQ(TempDir(), folder) << "asked again, the same folder";

    // The variable now ends in a slash, yet the result must be the same string, without a doubled
    // slash.
    const ScopedEnv trailingSlash("XDG_RUNTIME_DIR", Local(runtime() + u'/'));
    EXPECT_EQ(TempDir(), tempDir());
}

TEST_F(TempDirTest, FolderIsCreatedWith0700WhateverTheUmask)
{
    // With a mask of 0 nothing is taken off the mode passed to mkdir, so a folder made with wider
    // rights would show. The mask belongs to the whole process and is put back before any check.
    const mode_t old = ::umask(0);
    const QString folder = TempDir();
    ::umask(old);
    ExpectPrivateFolder(folder);
}

// Whatever someone left at the private path, it is never used: a fresh private folder under
// the same parent takes its place, and what was planted stays untouched.
struct Planted {
    // Also becomes the test's name, after the generator below has replaced the characters a name
    // may not have.
    const char* what;
    std::function<void(const QString& path, const QString& scratch)> plant;
};
// Test names and listings show the case by its name, never its bytes (which hold pointers).
void PrintTo(const Planted& c, std::ostream* out) { *out << c.what; }

class TempDirPlantedTest : public TempDirTest, public ::testing::WithParamInterface<Planted> {};

TEST_P(TempDirPlantedTest, IsNeverUsedAndAFreshPrivateFolderIsMade)
{
    // No slash at the end, so that a file or a link can be put there as well as a folder.
    const QString planted = runtime() + QStringLiteral("/halverin");
    // Lies outside the runtime directory and serves as the target of the planted link; a file
    // turning up in it would mean the link was followed.
    QTemporaryDir scratch;
    GetParam().plant(planted, scratch.path());

    const QString folder = TempDir();
    EXPECT_NE(folder, tempDir());
    EXPECT_TRUE(folder.startsWith(runtime() + QStringLiteral("/halverin-") + Uid() + u'-'))
        << folder.toStdString();
    ExpectPrivateFolder(folder);
    EXPECT_EQ(TempDir(), folder) << "the fallback is kept for the process";
    EXPECT_TRUE(QDir(scratch.path()).isEmpty()) << "nothing is written through what was planted";
    // Removes the fallback too, although this process never asked for a folder of its own.
    RemoveOwnTempDir();
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the fallback goes when the run ends";
}

INSTANTIATE_TEST_SUITE_P(
    Refused, TempDirPlantedTest,
    ::testing::Values(Planted{"symlink to a folder of ours",
                              [](const QString& path, const QString& scratch) {
                                  ::chmod(Local(scratch).constData(), 0700);
                                  // The target is ours and has mode 0700, so being a link is the
                                  // only reason left to refuse it.
                                  ASSERT_EQ(::symlink(Local(scratch).constData(),
                                                      Local(path).constData()),
                                            0);
                              }},
                      Planted{"regular file",
                              [](const QString& path, const QString&) {
                                  QFile file(path);
                                  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                              }},
                      Planted{"folder of another user",
                              [](const QString& path, const QString&) {
                                  // The mode is right, which leaves the owner as the only fault.
                                  // Giving a folder away takes root's rights.
                                  ASSERT_EQ(::mkdir(Local(path).constData(), 0700), 0);
                                  if (::chown(Local(path).constData(), 65534, 65534) != 0)
                                      GTEST_SKIP() << "cannot give a folder to nobody (not root)";
                              }},
                      Planted{"folder open to the group and others",
                              [](const QString& path, const QString&) {
                                  ASSERT_EQ(::mkdir(Local(path).constData(), 0700), 0);
                                  // Set by chmod because the umask may trim the mode given to
                                  // mkdir; under a mask of 077 even 0755 would come out as 0700.
                                  ASSERT_EQ(::chmod(Local(path).constData(), 0755), 0);
                              }}),
    [](const ::testing::TestParamInfo<Planted>& info) {
        // Test names may hold only letters, digits and underscores, so "regular file" becomes
        // "regular_file".
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST_F(TempDirTest, VanishedFallbackIsMadeAfresh)
{
    // A plain file in the place of the shared folder forces the fallback, which is then deleted
    // behind TempDir()'s back. The remembered path must not be handed out once its folder is gone.
    QFile planted(runtime() + QStringLiteral("/halverin"));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    const QString first = TempDir();
    ASSERT_TRUE(QDir(first).removeRecursively());
    const QString second = TempDir();
    EXPECT_NE(second, first);
    ExpectPrivateFolder(second);
}

// Child "own-folder": takes a folder of its own, prints it and waits to be killed.
const bool ownFolderRegistered = RegisterChildMode("temp-dir-own-folder", [] {
    UseOwnTempDir();
    // TempDir() makes the folder before the line is printed, so a parent that has read the line
    // can count on the folder being there.
    std::printf("%s\n", qPrintable(TempDir()));
    // Output to a pipe is buffered in blocks; without the flush the line would stay in the child
    // and the parent would wait in vain.
    std::fflush(stdout);
    // pause() returns after a handled signal, hence the loop; the child stays alive until it is
    // killed.
    for (;;)
        ::pause();
    return 0;
});

class OwnTempDirTest : public TempDirTest {
protected:
    void TearDown() override
    {
        // Both are states of the process and would otherwise carry over into the next test.
        RemoveOwnTempDir();
        UseOwnTempDir(false);
    }

    // Starts a child holding a folder of its own under runtime(); returns that folder.
    QString startHolder(QProcess& child)
    {
        // The child gets this test's runtime directory, so that its folder lies beside ours. An
        // empty result means that it did not start or printed nothing in time.
        StartChildMode(child, "temp-dir-own-folder",
                       {{QStringLiteral("XDG_RUNTIME_DIR"), runtime()}});
        if (!child.waitForStarted(10000))
            return {};
        while (!child.canReadLine())
            if (!child.waitForReadyRead(10000))
                return {};
        // The line comes with its newline, which is not part of the path.
        return QString::fromLocal8Bit(child.readLine().trimmed());
    }

    QString perProcessPrefix() const
    {
        return runtime() + QStringLiteral("/halverin-") + Uid() + u'-';
    }
};

TEST_F(OwnTempDirTest, AFolderOfItsOwnBesideTheSharedOneIsRemovedWithItsFilesAtTheEnd)
{
    // Makes the shared folder first, so the last check can show that removing our own leaves it
    // alone.
    ASSERT_EQ(TempDir(), tempDir());
    UseOwnTempDir();
    const QString own = TempDir();
    EXPECT_TRUE(own.startsWith(perProcessPrefix())) << own.toStdString();
    ExpectPrivateFolder(own);
    EXPECT_EQ(TempDir(), own) << "kept for the process";
    // A folder with a file in it cannot be removed by a plain rmdir, so this covers the removal of
    // contents as well.
    WriteFile(own + QStringLiteral("flags.bmp"), "BM");

    RemoveOwnTempDir();
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_TRUE(QFileInfo::exists(tempDir())) << "the shared folder stays";
}

TEST_F(OwnTempDirTest, CopiesSideBySideGetFoldersOfTheirOwn)
{
    QProcess child;
    const QString childFolder = startHolder(child);
    ASSERT_TRUE(childFolder.startsWith(perProcessPrefix())) << childFolder.toStdString();
    UseOwnTempDir();
    const QString own = TempDir();
    EXPECT_NE(own, childFolder);
    EXPECT_TRUE(QFileInfo::exists(childFolder)) << "a live copy's folder is left alone";
    // The child never ends by itself.
    child.kill();
    child.waitForFinished(10000);
}

// A run that dies without clean-up leaves its folder; the next run that makes a folder of its
// own removes it, but never a live one's, nor one still being set up, nor what is not ours.
TEST_F(OwnTempDirTest, AbandonedFoldersAreRemovedByTheNextRun)
{
    QProcess killed;
    const QString abandoned = startHolder(killed);
    ASSERT_FALSE(abandoned.isEmpty());
    WriteFile(abandoned + QStringLiteral("l3jvbfr9a1.jpg"), "JPEG");
    // On Unix this sends SIGKILL, which cannot be handled, so the child has no chance to remove
    // its folder.
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(10000));

    QProcess live;
    const QString liveFolder = startHolder(live);
    ASSERT_FALSE(liveFolder.isEmpty());

    // A folder without its holder yet: fresh ones are spared, old ones are not.
    const QString settingUp = perProcessPrefix() + QStringLiteral("aaaaaa");
    const QString holderless = perProcessPrefix() + QStringLiteral("bbbbbb");
    // The suffix has two letters where the other two names have six, so it does not match the
    // pattern and must stay despite its age.
    const QString notOurs =
        runtime() + QStringLiteral("/halverin-") + Uid() + QStringLiteral("-cc");
    for (const QString& folder : {settingUp, holderless, notOurs})
        ASSERT_EQ(::mkdir(Local(folder).constData(), 0700), 0);
    // Access and modification time, both an hour back. The folder settingUp keeps its present
    // time, and that alone sets it apart from holderless.
    const utimbuf longAgo{std::time(nullptr) - 3600, std::time(nullptr) - 3600};
    ASSERT_EQ(::utime(Local(holderless).constData(), &longAgo), 0);
    ASSERT_EQ(::utime(Local(notOurs).constData(), &longAgo), 0);

    UseOwnTempDir();
    // Making this process's own folder is the occasion on which abandoned ones are cleared away,
    // so the checks can only follow it.
    const QString own = TempDir();
    EXPECT_FALSE(QFileInfo::exists(abandoned));
    EXPECT_FALSE(QFileInfo::exists(holderless));
    EXPECT_TRUE(QFileInfo::exists(liveFolder));
    EXPECT_TRUE(QFileInfo::exists(settingUp));
    EXPECT_TRUE(QFileInfo::exists(notOurs)) << "only names this program makes";
    live.kill();
    live.waitForFinished(10000);
}

// Without a usable XDG_RUNTIME_DIR the folder is "${TMPDIR:-/tmp}/halverin-UID/".
struct RuntimeDirCase {
    // Used unchanged as the test's name, so it may hold only letters, digits and underscores.
    const char* what;
    std::function<std::optional<QByteArray>(const QString& scratch)> xdgRuntimeDir;
};
void PrintTo(const RuntimeDirCase& c, std::ostream* out) { *out << c.what; }

class TempDirWithoutRuntimeDirTest : public ::testing::TestWithParam<RuntimeDirCase> {};

TEST_P(TempDirWithoutRuntimeDirTest, UsesTmpDir)
{
    QTemporaryDir tmp;
    QTemporaryDir scratch;
    const ScopedEnv tmpdir("TMPDIR", Local(tmp.path()));
    // An empty optional stands for an unset variable, which is a different case from one set to an
    // empty value.
    const ScopedEnv xdg("XDG_RUNTIME_DIR", GetParam().xdgRuntimeDir(scratch.path()));
    const QString folder = TempDir();
    EXPECT_EQ(folder, tmp.path() + QStringLiteral("/halverin-") + Uid() + u'/');
    ExpectPrivateFolder(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Fallback, TempDirWithoutRuntimeDirTest,
    ::testing::Values(
        RuntimeDirCase{"unset", [](const QString&) { return std::nullopt; }},
        RuntimeDirCase{"empty", [](const QString&) { return QByteArray(""); }},
        RuntimeDirCase{"relative", [](const QString&) { return QByteArray("run/user"); }},
        RuntimeDirCase{"missing",
                       [](const QString& s) { return Local(s + QStringLiteral("/none")); }},
        RuntimeDirCase{"owned_by_another_user",
                       [](const QString& s) {
                           // GTEST_SKIP and the ASSERT macros return without a value, which does
                           // not fit a function with a result; ADD_FAILURE only records the
                           // failure and goes on.
                           if (::chown(Local(s).constData(), 65534, 65534) != 0)
                               ADD_FAILURE() << "cannot give a folder to nobody (not root)";
                           return Local(s);
                       }}),
    [](const ::testing::TestParamInfo<RuntimeDirCase>& info) {
        return std::string(info.param.what);
    });

TEST(TempDirTmpDir, UnsetOrRelativeTmpDirMeansTmp)
{
    const ScopedEnv xdg("XDG_RUNTIME_DIR", std::nullopt);
    const QString expected = QStringLiteral("/tmp/halverin-") + Uid() + u'/';
    for (const std::optional<QByteArray>& tmpdir :
         {std::optional<QByteArray>{}, std::optional<QByteArray>{"tmp"}}) {
        // An unset variable and the relative path "tmp" must give the same result; a relative one
        // would otherwise depend on the current directory.
        const ScopedEnv env("TMPDIR", tmpdir);
        EXPECT_EQ(TempDir(), expected);
    }
}

TEST(TempDirTmpDir, NoPlaceForAPrivateFolderThrows)
{
    const ScopedEnv xdg("XDG_RUNTIME_DIR", std::nullopt);
    // An absolute path is used as it stands, without turning to /tmp. Its parent does not exist,
    // so no folder can be made in it.
    const ScopedEnv tmpdir("TMPDIR", QByteArray("/nonexistent-halverin-test/tmp"));
    EXPECT_THROW(TempDir(), TempDirError);
}

} // namespace
