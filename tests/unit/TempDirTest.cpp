#include "common/TempDir.h"

#include "tests/unit/ScopedEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Local(const QString& path) { return QFile::encodeName(path); }

// The folder is a real directory of ours with mode 0700.
void ExpectPrivateFolder(const QString& folder)
{
    ASSERT_TRUE(folder.endsWith(u'/')) << folder.toStdString();
    struct stat info {};
    ASSERT_EQ(::lstat(Local(folder).constData(), &info), 0) << folder.toStdString();
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

QString Uid() { return QString::number(::geteuid()); }

class TempDirTest : public PrivateRuntimeDir
{
};

TEST_F(TempDirTest, UsesPrivateFolderInRuntimeDirAndCreatesIt)
{
    const QString folder = TempDir();
    EXPECT_EQ(folder, tempDir());
    ExpectPrivateFolder(folder);
    EXPECT_EQ(TempDir(), folder) << "asked again, the same folder";

    const ScopedEnv trailingSlash("XDG_RUNTIME_DIR", Local(runtime() + u'/'));
    EXPECT_EQ(TempDir(), tempDir());
}

TEST_F(TempDirTest, FolderIsCreatedWith0700WhateverTheUmask)
{
    const mode_t old = ::umask(0);
    const QString folder = TempDir();
    ::umask(old);
    ExpectPrivateFolder(folder);
}

// Whatever someone left at the private path, it is never used: a fresh private folder under
// the same parent takes its place, and what was planted stays untouched.
struct Planted
{
    const char* what;
    std::function<void(const QString& path, const QString& scratch)> plant;
};
// Test names and listings show the case by its name, never its bytes (which hold pointers).
void PrintTo(const Planted& c, std::ostream* out) { *out << c.what; }

class TempDirPlantedTest : public TempDirTest, public ::testing::WithParamInterface<Planted>
{
};

TEST_P(TempDirPlantedTest, IsNeverUsedAndAFreshPrivateFolderIsMade)
{
    const QString planted = runtime() + QStringLiteral("/halverin");
    QTemporaryDir scratch;
    GetParam().plant(planted, scratch.path());

    const QString folder = TempDir();
    EXPECT_NE(folder, tempDir());
    EXPECT_TRUE(folder.startsWith(runtime() + QStringLiteral("/halverin-") + Uid() + u'-')) << folder.toStdString();
    ExpectPrivateFolder(folder);
    EXPECT_EQ(TempDir(), folder) << "the fallback is kept for the process";
    EXPECT_TRUE(QDir(scratch.path()).isEmpty()) << "nothing is written through what was planted";
}

INSTANTIATE_TEST_SUITE_P(
    Refused, TempDirPlantedTest,
    ::testing::Values(
        Planted{"symlink to a folder of ours",
                [](const QString& path, const QString& scratch) {
                    ::chmod(Local(scratch).constData(), 0700);
                    ASSERT_EQ(::symlink(Local(scratch).constData(), Local(path).constData()), 0);
                }},
        Planted{"regular file",
                [](const QString& path, const QString&) {
                    QFile file(path);
                    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                }},
        Planted{"folder of another user",
                [](const QString& path, const QString&) {
                    ASSERT_EQ(::mkdir(Local(path).constData(), 0700), 0);
                    if (::chown(Local(path).constData(), 65534, 65534) != 0)
                        GTEST_SKIP() << "cannot give a folder to nobody (not root)";
                }},
        Planted{"folder open to the group and others",
                [](const QString& path, const QString&) {
                    ASSERT_EQ(::mkdir(Local(path).constData(), 0700), 0);
                    ASSERT_EQ(::chmod(Local(path).constData(), 0755), 0);
                }}),
    [](const ::testing::TestParamInfo<Planted>& info) {
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST_F(TempDirTest, VanishedFallbackIsMadeAfresh)
{
    QFile planted(runtime() + QStringLiteral("/halverin"));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    const QString first = TempDir();
    ASSERT_TRUE(QDir().rmdir(first));
    const QString second = TempDir();
    EXPECT_NE(second, first);
    ExpectPrivateFolder(second);
}

// Without a usable XDG_RUNTIME_DIR the folder is "${TMPDIR:-/tmp}/halverin-UID/".
struct RuntimeDirCase
{
    const char* what;
    std::function<std::optional<QByteArray>(const QString& scratch)> xdgRuntimeDir;
};
void PrintTo(const RuntimeDirCase& c, std::ostream* out) { *out << c.what; }

class TempDirWithoutRuntimeDirTest : public ::testing::TestWithParam<RuntimeDirCase>
{
};

TEST_P(TempDirWithoutRuntimeDirTest, UsesTmpDir)
{
    QTemporaryDir tmp;
    QTemporaryDir scratch;
    const ScopedEnv tmpdir("TMPDIR", Local(tmp.path()));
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
        RuntimeDirCase{"missing", [](const QString& s) { return Local(s + QStringLiteral("/none")); }},
        RuntimeDirCase{"owned_by_another_user",
                       [](const QString& s) {
                           if (::chown(Local(s).constData(), 65534, 65534) != 0)
                               ADD_FAILURE() << "cannot give a folder to nobody (not root)";
                           return Local(s);
                       }}),
    [](const ::testing::TestParamInfo<RuntimeDirCase>& info) { return std::string(info.param.what); });

TEST(TempDirTmpDir, UnsetOrRelativeTmpDirMeansTmp)
{
    const ScopedEnv xdg("XDG_RUNTIME_DIR", std::nullopt);
    const QString expected = QStringLiteral("/tmp/halverin-") + Uid() + u'/';
    for (const std::optional<QByteArray>& tmpdir : {std::optional<QByteArray>{}, std::optional<QByteArray>{"tmp"}}) {
        const ScopedEnv env("TMPDIR", tmpdir);
        EXPECT_EQ(TempDir(), expected);
    }
}

TEST(TempDirTmpDir, NoPlaceForAPrivateFolderThrows)
{
    const ScopedEnv xdg("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnv tmpdir("TMPDIR", QByteArray("/nonexistent-halverin-test/tmp"));
    EXPECT_THROW(TempDir(), TempDirError);
}

} // namespace
