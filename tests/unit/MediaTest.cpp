#include "saver/Media.h"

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

#include <sys/stat.h>

namespace {

// Every media file with the resource it comes from.
struct MediaFile {
    QString resource;
    QString file;
};

QList<MediaFile> ShowMedia()
{
    QList<MediaFile> media;
    for (int n = 1; n <= kPictureCount; ++n)
        media.append({QStringLiteral(":/JPG/IMAGE%1").arg(n), PictureFileName(n)});
    media.append({QStringLiteral(":/BMP/FLAGS"), FlagsFileName()});
    for (int n = 1; n <= kShowSongCount; ++n)
        media.append({QStringLiteral(":/MID/SONG%1").arg(n), SongFileName(n)});
    return media;
}

// Hidden and system entries are listed too, so a stray file of any kind upsets the counts. Leaving
// out the dot entries lets an empty folder give an empty list.
QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class MediaTest : public PrivateRuntimeDir {
protected:
    void SetUp() override
    {
        SetTraceObserver([this](const QString& text) { traces_ << text; });
    }
    // The observer captures this fixture, so it must be cleared before the fixture is destroyed.
    void TearDown() override { SetTraceObserver({}); }

    QStringList traces_;
};

TEST_F(MediaTest, FileNamesAreTheFixedCatalogueNames)
{
    // The names are appended directly, so tempDir() has to end with a separator.
    EXPECT_EQ(PictureFileName(1), tempDir() + QStringLiteral("l3jvbfr9a1.jpg"));
    EXPECT_EQ(PictureFileName(20), tempDir() + QStringLiteral("l3jvbfr9a20.jpg"));
    EXPECT_EQ(FlagsFileName(), tempDir() + QStringLiteral("flags.bmp"));
    EXPECT_EQ(SongFileName(4), tempDir() + QStringLiteral("b39fjxdaa4.mid"));
}

// The program's own media, as embedded in the build.
TEST_F(MediaTest, UnpacksTheProgramsOwnMediaByteForByte)
{
    ASSERT_TRUE(QFile::exists(QStringLiteral(":/JPG/IMAGE1")))
        << "the saver's media are not embedded in this build (resources/saver is empty)";
    UnpackMedia();
    for (const MediaFile& m : ShowMedia()) {
        SCOPED_TRACE(m.resource.toStdString());
        const QByteArray embedded = ReadAll(m.resource);
        // Without this check an empty resource would match an empty file and the comparison would
        // prove nothing.
        ASSERT_FALSE(embedded.isEmpty())
            << "every picture, the flag strip and every song is embedded";
        EXPECT_EQ(ReadAll(m.file), embedded);
    }
    EXPECT_EQ(Entries(tempDir()).size(), kPictureCount + 1 + kShowSongCount);

    DeleteMediaFiles();
    EXPECT_TRUE(Entries(tempDir()).isEmpty());
}

// Stand-in media, so that the unpacking rules are checked whatever artwork the build carries.
class MediaWithStandInsTest : public MediaTest {
protected:
    static std::map<QString, QByteArray> StandIns()
    {
        std::map<QString, QByteArray> files;
        for (int n = 1; n <= kPictureCount; ++n)
            files[QStringLiteral("JPG/IMAGE%1").arg(n)] = "picture " + QByteArray::number(n);
        files[QStringLiteral("BMP/FLAGS")] = "flags";
        for (int n = 1; n <= kShowSongCount; ++n)
            files[QStringLiteral("MID/SONG%1").arg(n)] = "song " + QByteArray::number(n);
        return files;
    }
    // As a member it is built before SetUp and lives through the test body. The keys carry no ":/"
    // prefix, while ShowMedia() reads the same entries with it.
    ScopedTestResources resources_{StandIns()};
};

TEST_F(MediaWithStandInsTest, UnpackReplacesLeftoversIncludingAReadOnlyFlagStrip)
{
    for (const MediaFile& m : ShowMedia())
        WriteFile(m.file, "stale contents of an earlier run, longer than any stand-in");
    ASSERT_TRUE(QFile::setPermissions(FlagsFileName(), QFile::ReadOwner));

    UnpackMedia();

    for (const MediaFile& m : ShowMedia()) {
        SCOPED_TRACE(m.file.toStdString());
        EXPECT_EQ(ReadAll(m.file), ReadAll(m.resource));
    }
    EXPECT_TRUE(traces_.contains(QStringLiteral("file exists ") + FlagsFileName()));
}

TEST_F(MediaWithStandInsTest, FailureDeletesWhatWasWrittenAndRethrows)
{
    // A non-empty folder at the second picture's name can be neither deleted nor written.
    ASSERT_TRUE(QDir().mkpath(PictureFileName(2) + QStringLiteral("/inside")));
    EXPECT_THROW(UnpackMedia(), MediaError);
    // Only top-level names are listed, so the blocking folder is the single entry left. Picture 1
    // had been written by then and must be gone.
    EXPECT_EQ(Entries(tempDir()), QStringList{QStringLiteral("l3jvbfr9a2.jpg")})
        << "the first picture was removed";
}

TEST_F(MediaTest, LeftoverFifthSongIsDeletedAndNotRecreated)
{
    // Stops the test before it writes or deletes anything if the program would use a folder other
    // than the private one.
    ASSERT_EQ(TempDir(), tempDir());
    const QString fifth = tempDir() + QStringLiteral("b39fjxdaa5.mid");
    WriteFile(fifth, "leftover");
    UnpackMedia();
    EXPECT_FALSE(QFile::exists(fifth));
}

TEST_F(MediaTest, DeletingWhenNothingWasUnpackedIsSilent)
{
    ASSERT_EQ(TempDir(), tempDir());
    DeleteMediaFiles();
    EXPECT_TRUE(traces_.isEmpty());
    EXPECT_TRUE(Entries(tempDir()).isEmpty());
}

TEST_F(MediaTest, DeleteRemovesExactlyTheShowMediaAndTracesTheFirstSong)
{
    for (const MediaFile& m : ShowMedia())
        WriteFile(m.file, "x");
    // These names resemble the show's own, so deleting by pattern instead of by exact name would
    // remove them as well.
    const QStringList others = {QStringLiteral("b39fjxdaa5.mid"), QStringLiteral("jj11.bmp"),
                                QStringLiteral("l3jvbfr9a21.jpg")};
    for (const QString& name : others)
        WriteFile(tempDir() + name, "x");
    ASSERT_TRUE(QFile::setPermissions(PictureFileName(3), QFile::ReadOwner));

    DeleteMediaFiles();

    EXPECT_EQ(Entries(tempDir()),
              QStringList({QStringLiteral("b39fjxdaa5.mid"), QStringLiteral("jj11.bmp"),
                           QStringLiteral("l3jvbfr9a21.jpg")}));
    EXPECT_EQ(traces_, QStringList{QStringLiteral("file exists test")});
}

TEST(MediaWithoutTempDir, UnpackThrowsAndDeleteTracesTheError)
{
    const ScopedEnv xdg("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnv tmpdir("TMPDIR", QByteArray("/nonexistent-halverin-test/tmp"));
    QStringList traces;
    SetTraceObserver([&traces](const QString& text) { traces << text; });

    // The single trace is the text DeleteMediaFiles() gives below, so a failed cleanup is traced
    // and does not replace the TempDirError.
    EXPECT_THROW(UnpackMedia(), TempDirError);
    EXPECT_EQ(traces, QStringList{QStringLiteral("error deleting files.")});
    traces.clear();
    DeleteMediaFiles();
    EXPECT_EQ(traces, QStringList{QStringLiteral("error deleting files.")});
    SetTraceObserver({});
}

} // namespace
