/*
 * Runs the reading and writing of a preferences file against real files, then checks the name
 * under which a search through PATH finds the running executable. Each test builds files, links,
 * folders or a FIFO in a temporary folder of its own, calls the functions and looks at what is
 * left: contents, mode bits and the folder's listing. Where a link is involved, the path returned
 * by the read is the one handed to the write, so the two calls are tested as a pair.
 */
#include "platform/xscreensaver/DaemonFiles.h"
#include "platform/xscreensaver/HackProgram.h"
#include "tests/unit/FileHelpers.h"
#include "tests/unit/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Follows links, so it gives the mode of the file a link leads to. The mask drops the file type
// and keeps the permission, setuid, setgid and sticky bits: 0100640 for a regular file becomes
// 0640. If stat fails, the test is marked as failed and the zeroed struct makes the result 0.
mode_t ModeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

// GoogleTest constructs a new fixture for each test, so no test sees another's files, and the
// folder is removed together with the fixture.
class DaemonFiles : public ::testing::Test {
protected:
    // An empty name gives the folder itself with a trailing slash, which the tests use to create
    // subfolders.
    QString path(const char* name) const { return dir_.path() + u'/' + QLatin1StringView(name); }
    // Everything in the folder, FIFOs and hidden files too, in name order.
    std::string names() const
    {
        // Without the System flag QDir leaves out FIFOs and dangling links, without Hidden the dot
        // files. A temporary copy forgotten by a write would therefore show up in this string.
        return QDir(dir_.path())
            .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                       QDir::Name)
            .join(u' ')
            .toStdString();
    }

private:
    QTemporaryDir dir_;
};

} // namespace

TEST_F(DaemonFiles, ALinkIsFollowedAndTheFileKeepsItsModeAndPlace)
{
    const QString target = path("dotfiles-xscreensaver");
    const QString link = path(".xscreensaver");
    WriteFile(target, "programs: maze -root \\n\n");
    // Not the 0644 that a new file gets under the common umask 022, so the check at the end can
    // tell a kept mode from a fresh one.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    // The link's text is relative, so it has to be resolved against the folder of the link and not
    // the working directory.
    ASSERT_TRUE(QFile::link(QStringLiteral("dotfiles-xscreensaver"), link));

    const DaemonPreferences read = ReadDaemonPreferences(link);
    EXPECT_EQ(read.path, target);
    EXPECT_EQ(read.text, QByteArray("programs: maze -root \\n\n"));

    WriteDaemonPreferences(read.path, "programs: halverin -root \\n\n");
    EXPECT_EQ(ReadAll(link), "programs: halverin -root \\n\n");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ModeOf(target), 0640u);
    EXPECT_EQ(names(), ".xscreensaver dotfiles-xscreensaver"); // no copy left
}

TEST_F(DaemonFiles, ANewFileGetsTheUmasksModeAndALinkToNothingIsCreatedWhereItPoints)
{
    const QString link = path(".xscreensaver");
    ASSERT_TRUE(QFile::link(QStringLiteral("not-yet"), link));
    // A missing file is no error: the text stays unset, which differs from an existing but empty
    // file, and the path still says where to create it.
    const DaemonPreferences read = ReadDaemonPreferences(link);
    EXPECT_EQ(read.path, path("not-yet"));
    EXPECT_FALSE(read.text.has_value());

    // A new file asks for 0666 at most, and 0666 without the bits of 027 is 0640. The umask
    // belongs to the whole process, so the old one is put back before the checks.
    const mode_t old = ::umask(027);
    WriteDaemonPreferences(read.path, "programs:\n");
    ::umask(old);
    EXPECT_EQ(ReadAll(link), "programs:\n");
    EXPECT_EQ(ModeOf(path("not-yet")), 0640u);
}

TEST_F(DaemonFiles, WhatCannotBeReadOrWrittenIsRefusedAndLeftAsItWas)
{
    // A folder and a FIFO at the path: refused, the FIFO never opened (that would block).
    ASSERT_TRUE(QDir(path("")).mkdir(QStringLiteral("folder")));
    EXPECT_THROW(ReadDaemonPreferences(path("folder")), DaemonFileError);
    EXPECT_THROW(WriteDaemonPreferences(path("folder"), "programs:\n"), DaemonFileError);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    EXPECT_THROW(ReadDaemonPreferences(path("fifo")), DaemonFileError);

    // A file its owner made read-only stays as it is, also for root.
    const QString readOnly = path("read-only");
    WriteFile(readOnly, "programs: maze -root \\n\n");
    // Mode bits do not stop root from opening a file for writing, so under root the refusal cannot
    // come from a failed open.
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    // Caught by hand because the message matters too: it has to contain the path of the refused
    // file.
    try {
        WriteDaemonPreferences(readOnly, "programs: halverin -root \\n\n");
        ADD_FAILURE() << "a read-only file was replaced";
    } catch (const DaemonFileError& error) {
        EXPECT_NE(std::string(error.what()).find(readOnly.toStdString()), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(ReadAll(readOnly), "programs: maze -root \\n\n");
    EXPECT_EQ(ModeOf(readOnly), 0444u);
    // A folder that is not there takes no file.
    EXPECT_THROW(WriteDaemonPreferences(path("gone/.xscreensaver"), "x"), DaemonFileError);
    // The refused writes left no extra file behind, and the absent folder was not created.
    EXPECT_EQ(names(), "fifo folder read-only");
}

// The installed name when the daemon's search finds this very executable under it; its own
// path when it finds another program, or nothing.
TEST_F(DaemonFiles, TheHackIsNamedAsTheDaemonWouldFindIt)
{
    if (QFileInfo::exists(QStringLiteral("/usr/libexec/xscreensaver/halverin-test-hack")) ||
        QFileInfo::exists(QStringLiteral("/usr/lib/xscreensaver/halverin-test-hack")))
        GTEST_SKIP() << "a hack of the test's name is installed";
    // Resolves the link in /proc to the real path of the test binary, the answer expected whenever
    // the short name would not lead to it.
    const QByteArray self =
        QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toLocal8Bit();
    ASSERT_FALSE(self.isEmpty());
    ASSERT_TRUE(QDir(path("")).mkdir(QStringLiteral("mine")));
    ASSERT_TRUE(QDir(path("")).mkdir(QStringLiteral("other")));
    // One folder reaches this executable through a link, the other holds a different program of
    // the same name, made executable so that a search accepts it.
    ASSERT_TRUE(QFile::link(QString::fromLocal8Bit(self), path("mine/halverin-test-hack")));
    WriteFile(path("other/halverin-test-hack"), "#!/bin/sh\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path("other/halverin-test-hack")).constData(), 0755), 0);

    const QByteArray mine = QFile::encodeName(path("mine"));
    const QByteArray other = QFile::encodeName(path("other"));
    // Order in PATH decides. In the third case the script in the first folder hides the link in
    // the second, so the short name would start the wrong program and the full path is expected.
    const std::vector<std::pair<QByteArray, QByteArray>> cases = {
        {mine, "halverin-test-hack"},
        {"/nonexistent:" + mine + ":" + other, "halverin-test-hack"},
        {other + ":" + mine, self},
        {"/nonexistent", self},
    };
    for (const auto& [searchPath, expected] : cases) {
        ScopedEnv pathVariable("PATH", searchPath);
        EXPECT_EQ(HackProgramForThisExecutable("halverin-test-hack"), expected)
            << searchPath.toStdString();
    }
}
