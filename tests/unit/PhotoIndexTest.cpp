#include "photos/PhotoIndex.h"

#include "common/FileNameText.h"
#include "tests/unit/FileHelpers.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class PhotoIndexTest : public ::testing::Test {
protected:
    QString cache() const { return dir_.filePath(QStringLiteral("cache/halverin")); }

    // Records as a walk gives them: several in one folder, one name that is not UTF-8, one
    // that shares nothing with the record before it.
    static QList<PhotoRecord> records()
    {
        QList<PhotoRecord> list;
        const PhotoFormat formats[] = {PhotoFormat::Jpeg, PhotoFormat::Png, PhotoFormat::WebP,
                                       PhotoFormat::Bmp,  PhotoFormat::Gif, PhotoFormat::Tiff};
        for (int i = 0; i < 6; ++i)
            list.append({QStringLiteral("/photos/2024/summer/img_%1.jpg").arg(i), 1000 + i,
                         1'700'000'000'123'456'789LL + i, 1'700'000'001'000'000'000LL - i,
                         formats[i]});
        list.append({TextFromFileName("/photos/2024/Caf\xe9 \xff.jpg"), 1LL << 40, -5, 0,
                     PhotoFormat::Jpeg});
        list.append({QStringLiteral("/other/\U0001F4F7.png"), 0, 0, 0, PhotoFormat::Png});
        list.append({QStringLiteral("/other/\U0001F4F7.png.png"), 7, 7, 7, PhotoFormat::Png});
        return list;
    }

    QTemporaryDir dir_;
};

} // namespace

// What is written is read back exactly, into a private file in a private folder.
TEST_F(PhotoIndexTest, ReadsBackWhatItWrote)
{
    const QStringList folders{QStringLiteral("/photos"), QStringLiteral("/other")};
    PhotoIndex index(cache(), folders, true);
    EXPECT_FALSE(index.Read()) << "no file yet";
    ASSERT_TRUE(index.Write(records()));
    EXPECT_EQ(PhotoIndex(cache(), folders, true).Read(), records());

    struct stat info {};
    ASSERT_EQ(::stat(FileNameFromText(index.FilePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(FileNameFromText(cache()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(QDir(cache()).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "no temporary file left behind";

    ASSERT_TRUE(index.Write({}));
    EXPECT_EQ(index.Read(), QList<PhotoRecord>());
}

// Each folder setting has its own index, and an index never answers for another setting.
TEST_F(PhotoIndexTest, EachSettingHasItsOwnIndex)
{
    const QStringList folders{QStringLiteral("/photos")};
    const PhotoIndex index(cache(), folders, true);
    ASSERT_TRUE(index.Write(records()));
    const PhotoIndex others[] = {
        {cache(), folders, false},
        {cache(), {QStringLiteral("/photos"), QStringLiteral("/more")}, true},
        {cache(), {QStringLiteral("/photos:")}, true},
    };
    for (const PhotoIndex& other : others) {
        EXPECT_NE(other.FilePath(), index.FilePath());
        EXPECT_FALSE(other.Read());
        // The right file under the wrong name (as a hash that met another) is foreign too.
        QFile::remove(other.FilePath());
        ASSERT_TRUE(QFile::copy(index.FilePath(), other.FilePath()));
        EXPECT_FALSE(other.Read()) << other.FilePath().toStdString();
    }
}

// A damaged file reads as no index, never as wrong records or a crash.
TEST_F(PhotoIndexTest, DamagedFilesAreIgnored)
{
    const PhotoIndex index(cache(), {QStringLiteral("/photos")}, true);
    ASSERT_TRUE(index.Write(records()));
    const QByteArray good = ReadAll(index.FilePath());
    ASSERT_FALSE(good.isEmpty());
    QList<std::pair<QString, QByteArray>> cases = {
        {QStringLiteral("empty"), {}},
        {QStringLiteral("another program's file"), QByteArray("PNG not an index at all")},
        {QStringLiteral("one byte more"), good + 'x'},
    };
    for (qsizetype cut : {qsizetype(4), qsizetype(20), good.size() / 2, good.size() - 1})
        cases.append({QStringLiteral("cut at %1").arg(cut), good.left(cut)});
    for (qsizetype at = 0; at < good.size(); at += 7) {
        QByteArray flipped = good;
        flipped[at] = char(flipped[at] ^ 0x10);
        cases.append({QStringLiteral("bit flipped at %1").arg(at), flipped});
    }
    for (const auto& [what, bytes] : cases) {
        WriteFile(index.FilePath(), bytes);
        EXPECT_FALSE(index.Read()) << what.toStdString();
    }
    // A folder where the file should be.
    QFile::remove(index.FilePath());
    ASSERT_TRUE(QDir().mkpath(index.FilePath()));
    EXPECT_FALSE(index.Read());
    EXPECT_FALSE(index.Write(records()));
}
