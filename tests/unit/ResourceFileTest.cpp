/*
 * Runs ExtractResourceToFile against resources registered just for the test and inspects what it
 * leaves on disk. A shared fixture supplies the private folder, the registered bytes and a list of
 * trace messages, so a test can check both the resulting file and whether an earlier one was
 * reported. The cases run from plain extraction through replacing old files and links to refused
 * types and names, where the old file still goes. The last ones force failures, by an unusable
 * target and by a file size limit, and expect MediaError.
 */
#include "common/ResourceFile.h"

#include "common/TempDir.h"
#include "common/Trace.h"
#include "tests/unit/FileHelpers.h"
#include "tests/unit/ScopedEnvironment.h"
#include "tests/unit/TestResources.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Local(const QString& path) { return QFile::encodeName(path); }

// Uses lstat, so a symbolic link counts as existing even when its target is gone. Any lstat
// failure counts as absent.
bool Exists(const QString& path)
{
    struct stat info {};
    return ::lstat(Local(path).constData(), &info) == 0;
}

// Bytes that show any change: every byte value, odd length, larger than one write of a pipe.
QByteArray Pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    // The sequence repeats only every 251 bytes, which fits no power-of-two block size, so a
    // dropped or doubled block shows up in a comparison. Seed 1 begins 1, 132, 12 (263 % 251).
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed) % 251);
    return bytes;
}

class ResourceFileTest : public PrivateRuntimeDir {
protected:
    void SetUp() override
    {
        // The observer captures this fixture, so TearDown has to clear it before the object is
        // destroyed.
        SetTraceObserver([this](const QString& text) { traces_ << text; });
        dir_ = TempDir();
    }
    void TearDown() override { SetTraceObserver({}); }

    // No separator is inserted, so this relies on dir_ ending in one.
    QString target(const char* name) const { return dir_ + QString::fromLatin1(name); }

    // Both byte arrays must stay declared above resources_, whose initializer reads them; members
    // are initialized in declaration order.
    const QByteArray large_ = Pattern(3 * 1024 * 1024 + 7, 1);
    const QByteArray small_ = Pattern(1000, 2);
    // TXT and lower-case jpg are registered too, so when those types write nothing the cause is
    // the type and not an absent resource.
    ScopedTestResources resources_{{
        {QStringLiteral("PNG/TESTRES"), small_},
        {QStringLiteral("JPG/TESTRES"), large_},
        {QStringLiteral("BMP/TESTRES"), small_},
        {QStringLiteral("MID/TESTRES"), small_},
        {QStringLiteral("MID/TESTEMPTY"), QByteArray()},
        {QStringLiteral("TXT/TESTRES"), small_},
        {QStringLiteral("jpg/TESTRES"), small_},
    }};
    QStringList traces_;
    QString dir_;
};

TEST_F(ResourceFileTest, WritesEachKnownTypeByteForByteWithMode0600)
{
    for (const char* type : {"PNG", "JPG", "BMP", "MID"}) {
        SCOPED_TRACE(type);
        const QString file = target("out.bin");
        ExtractResourceToFile(QStringLiteral("TESTRES"), file, QString::fromLatin1(type));
        const QByteArray embedded =
            ReadAll(QStringLiteral(":/%1/TESTRES").arg(QString::fromLatin1(type)));
        EXPECT_EQ(embedded, std::string_view(type) == "JPG" ? large_ : small_);
        EXPECT_EQ(ReadAll(file), embedded);
        struct stat info {};
        ASSERT_EQ(::stat(Local(file).constData(), &info), 0);
        // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a stray
        // one of those fails the check as well.
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        // Every pass reuses the same name; a file left here would be traced as existing in the
        // next pass and break the final expectation.
        ASSERT_TRUE(QFile::remove(file));
    }
    EXPECT_TRUE(traces_.isEmpty()) << "no file was there before";
}

TEST_F(ResourceFileTest, LargeResourceIsWrittenCompletely)
{
    ExtractResourceToFile(QStringLiteral("TESTRES"), target("large.jpg"), QStringLiteral("JPG"));
    EXPECT_EQ(ReadAll(target("large.jpg")), large_);
}

TEST_F(ResourceFileTest, EmptyResourceMakesEmptyFile)
{
    WriteFile(target("empty.mid"), "old");
    ExtractResourceToFile(QStringLiteral("TESTEMPTY"), target("empty.mid"), QStringLiteral("MID"));
    // Existence is checked apart from the contents, so a missing file cannot pass for an empty
    // one.
    ASSERT_TRUE(Exists(target("empty.mid")));
    EXPECT_TRUE(ReadAll(target("empty.mid")).isEmpty());
}

TEST_F(ResourceFileTest, ExistingFileIsTracedAndReplacedEvenWhenReadOnly)
{
    const QString file = target("old.bmp");
    WriteFile(file, Pattern(5000, 9)); // longer than the resource: no old tail may remain
    ASSERT_EQ(::chmod(Local(file).constData(), 0444), 0);

    ExtractResourceToFile(QStringLiteral("TESTRES"), file, QStringLiteral("BMP"));

    EXPECT_EQ(ReadAll(file), small_);
    EXPECT_EQ(traces_, QStringList{QStringLiteral("file exists ") + file});
}

// Nothing is written for these; an old file of that name is deleted all the same.
struct NotWritten {
    // This text also becomes the test name's suffix, so it may hold only letters, digits and
    // underscores.
    const char* what;
    const char* name;
    const char* type;
};

// Test names and listings show the case by its name, never its bytes (which hold pointers).
void PrintTo(const NotWritten& c, std::ostream* out) { *out << c.what; }

class ResourceFileNotWrittenTest : public ResourceFileTest,
                                   public ::testing::WithParamInterface<NotWritten> {};

TEST_P(ResourceFileNotWrittenTest, OldFileIsDeletedAndNothingWritten)
{
    const QString file = target("target.dat");
    WriteFile(file, "old contents");
    ExtractResourceToFile(QString::fromLatin1(GetParam().name), file,
                          QString::fromLatin1(GetParam().type));
    EXPECT_FALSE(Exists(file));
    EXPECT_EQ(traces_, QStringList{QStringLiteral("file exists ") + file});

    // The second call finds no old file, so it must stay silent; the first call's message has to
    // be cleared to show that.
    traces_.clear();
    ExtractResourceToFile(QString::fromLatin1(GetParam().name), file,
                          QString::fromLatin1(GetParam().type));
    EXPECT_FALSE(Exists(file));
    EXPECT_TRUE(traces_.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResourceFileNotWrittenTest,
    ::testing::Values(NotWritten{"unknown_type", "TESTRES", "TXT"},
                      NotWritten{"type_in_lower_case", "TESTRES", "jpg"},
                      NotWritten{"missing_resource", "NO_SUCH_RESOURCE", "JPG"},
                      NotWritten{"missing_type", "TESTRES", "GIF"},
                      NotWritten{"name_of_a_resource_folder", "", "JPG"}),
    [](const ::testing::TestParamInfo<NotWritten>& info) { return std::string(info.param.what); });

TEST_F(ResourceFileTest, PlantedSymlinkIsReplacedAndItsTargetUntouched)
{
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    WriteFile(victim, "precious");
    // Read-only, so that a mode change made through the link would show in the victim's
    // permissions.
    ASSERT_EQ(::chmod(Local(victim).constData(), 0444), 0);
    const QString link = target("linked.jpg");
    ASSERT_EQ(::symlink(Local(victim).constData(), Local(link).constData()), 0);

    ExtractResourceToFile(QStringLiteral("TESTRES"), link, QStringLiteral("JPG"));

    EXPECT_EQ(ReadAll(victim), QByteArray("precious"));
    struct stat info {};
    ASSERT_EQ(::stat(Local(victim).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u)
        << "the read-only mode is cleared only on the entry itself";
    ASSERT_EQ(::lstat(Local(link).constData(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "a regular file took the link's place";
    EXPECT_EQ(ReadAll(link), large_);
}

TEST_F(ResourceFileTest, UncreatableFileThrowsMediaError)
{
    // A folder at the target name cannot be deleted by unlink nor opened for writing.
    const QString file = target("folder.png");
    ASSERT_TRUE(QDir().mkdir(file));
    EXPECT_THROW(ExtractResourceToFile(QStringLiteral("TESTRES"), file, QStringLiteral("PNG")),
                 MediaError);
    // Here the parent folders are missing, so there is no old entry to delete and creating the
    // file is what fails.
    EXPECT_THROW(ExtractResourceToFile(QStringLiteral("TESTRES"), target("no/such/folder.png"),
                                       QStringLiteral("PNG")),
                 MediaError);
}

TEST_F(ResourceFileTest, WriteFailureThrowsAndLeavesNoPartialFile)
{
    // A file size limit makes the kernel cut the write short and then refuse it (EFBIG).
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process; ignored, the oversized write returns an
    // error the code can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    // 65536 bytes is far below the 3145735 of the JPG resource, so the write starts and then
    // fails. Only the soft limit drops, which lets an ordinary user raise it again.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);

    bool thrown = false;
    try {
        ExtractResourceToFile(QStringLiteral("TESTRES"), target("cut.jpg"), QStringLiteral("JPG"));
    } catch (const MediaError&) {
        thrown = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Restored after the limit, so the signal stays ignored for as long as the limit applies.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(thrown);
    EXPECT_FALSE(Exists(target("cut.jpg"))) << "a cut-off media file is not left behind";
}

} // namespace
