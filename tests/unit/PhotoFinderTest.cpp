#include "photos/PhotoFinder.h"

#include "tests/unit/PhotoTreeFixture.h"

#include <QSet>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace catalogue;

namespace {

enum class Found { Never, Flat, InSubfolder };

// One thing in the tree and whether a walk must find it (InSubfolder: only with subfolders).
struct Entry {
    QByteArray path;
    QByteArray bytes;      // a file's content; empty for a link
    QByteArray linkTarget; // a symbolic link's target
    Found found;
    PhotoFormat format = PhotoFormat::None;
};

QList<Entry> treeEntries()
{
    QList<Entry> entries;
    const char* names[] = {"a.jpg", "b.png", "c.webp", "d.bmp", "e.gif", "f.tiff"};
    int n = 0;
    for (const auto& [format, writer] : kFormats)
        entries.append({names[n++], PhotoBytes(format), {}, Found::Flat, format});
    const QByteArray png = PhotoBytes(PhotoFormat::Png);
    const QByteArray jpeg = PhotoBytes(PhotoFormat::Jpeg);
    entries += {
        {"png named as text.txt", png, {}, Found::Flat, PhotoFormat::Png},
        {"text named as photo.jpg", "just some words, long enough to sniff", {}, Found::Never},
        {"empty.png", {}, {}, Found::Never},
        {"Caf\xe9 \xff.jpg", jpeg, {}, Found::Flat, PhotoFormat::Jpeg},
        {".hidden.jpg", jpeg, {}, Found::Never},
        {".hidden folder/inside.png", png, {}, Found::Never},
        {"sub/g.png", png, {}, Found::InSubfolder, PhotoFormat::Png},
        {"sub/deeper/h.jpg", jpeg, {}, Found::InSubfolder, PhotoFormat::Jpeg},
        {"sub/deeper/.i.jpg", jpeg, {}, Found::Never},
        {"sub/deeper/to the top", {}, "../..", Found::Never},     // a loop through an ancestor
        {"sub/again", {}, "deeper", Found::Never},                // a folder already seen
        {"sub/deeper/same photo.jpg", {}, "h.jpg", Found::Never}, // a file already seen
        {"nowhere.jpg", {}, "missing.jpg", Found::Never},         // a broken link
        {"../outside/j.bmp", PhotoBytes(PhotoFormat::Bmp), {}, Found::Never},
        {"outside", {}, "../outside", Found::Never}, // a link to a folder outside the tree
    };
    return entries;
}

class PhotoFinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const Entry& e : treeEntries()) {
            if (e.linkTarget.isEmpty())
                ASSERT_TRUE(tree_.write(e.path, e.bytes)) << e.path.constData();
            else
                ASSERT_TRUE(tree_.link(e.path, e.linkTarget)) << e.path.constData();
        }
    }

    // The paths a walk must find, with the linked folder outside the tree.
    QSet<QString> expected(bool subfolders) const
    {
        QSet<QString> paths;
        for (const Entry& e : treeEntries())
            if (e.found == Found::Flat || (subfolders && e.found == Found::InSubfolder))
                paths.insert(tree_.textAt(e.path));
        if (subfolders)
            paths.insert(tree_.textAt("outside/j.bmp"));
        return paths;
    }

    QList<PhotoRecord> walk(PhotoFinder& finder, int* batches = nullptr)
    {
        QList<PhotoRecord> found;
        std::atomic<bool> cancel = false;
        EXPECT_TRUE(finder.Walk(cancel, [&](QList<PhotoRecord>&& batch) {
            EXPECT_FALSE(batch.isEmpty());
            found += batch;
            if (batches)
                ++*batches;
        }));
        return found;
    }

    // The files found, each by its real path (a folder reached through a link may be walked
    // under the link's name), as one sorted text that shows the difference when a check fails.
    static std::string filesOf(const QList<PhotoRecord>& records)
    {
        QStringList files;
        for (const PhotoRecord& r : records)
            files.append(realPath(r.path));
        files.sort();
        if (files.removeDuplicates() != 0)
            ADD_FAILURE() << "a file was found twice";
        return files.join(u'\n').toStdString();
    }
    static std::string filesOf(const QSet<QString>& paths)
    {
        QList<PhotoRecord> records;
        for (const QString& path : paths)
            records.append({path});
        return filesOf(records);
    }
    static QString realPath(const QString& path)
    {
        char* real = ::realpath(FileNameFromText(path).constData(), nullptr);
        const QString text = real ? TextFromFileName(real) : QStringLiteral("(gone) ") + path;
        ::free(real);
        return text;
    }

    PhotoTree tree_;
};

} // namespace

// Photographs are told by content, each found once, hidden things and loops left out; without
// subfolders only the folder's own files count.
TEST_F(PhotoFinderTest, FindsEachPhotographOnce)
{
    for (const bool subfolders : {true, false}) {
        PhotoFinder finder({tree_.rootText()}, subfolders);
        const QList<PhotoRecord> found = walk(finder);
        EXPECT_EQ(filesOf(found), filesOf(expected(subfolders))) << "subfolders " << subfolders;
    }
}

// What a record says is what the file is: its format, size and times, and its name byte for
// byte even when the name is not UTF-8.
TEST_F(PhotoFinderTest, RecordsDescribeTheFiles)
{
    PhotoFinder finder({tree_.rootText() + QStringLiteral("//")}, true);
    QHash<QString, PhotoRecord> found;
    for (const PhotoRecord& r : walk(finder))
        found.insert(realPath(r.path), r);
    for (const Entry& e : treeEntries()) {
        if (e.found == Found::Never)
            continue;
        const QByteArray native = tree_.at(e.path);
        ASSERT_TRUE(found.contains(realPath(TextFromFileName(native)))) << native.constData();
        const PhotoRecord& r = found[realPath(TextFromFileName(native))];
        struct stat info {};
        ASSERT_EQ(::stat(native.constData(), &info), 0);
        struct stat named {};
        ASSERT_EQ(::stat(FileNameFromText(r.path).constData(), &named), 0) << "the name opens";
        EXPECT_EQ(named.st_ino, info.st_ino);
        EXPECT_EQ(r.format, e.format) << native.constData();
        EXPECT_EQ(r.size, e.bytes.size()) << native.constData();
        EXPECT_EQ(r.modified, qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec);
        EXPECT_EQ(r.changed, qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec);
    }
}

// Folders named twice, or inside one another, give each photograph once; a folder that does
// not exist gives nothing and no trouble.
TEST_F(PhotoFinderTest, OverlappingFoldersGiveEachPhotographOnce)
{
    PhotoFinder finder(
        {tree_.textAt("sub"), tree_.rootText(), tree_.rootText(), tree_.textAt("no such folder")},
        true);
    EXPECT_EQ(filesOf(walk(finder)), filesOf(expected(true)));
}

// A file whose size and times match its record is not opened again; a changed one is.
TEST_F(PhotoFinderTest, KnownFilesAreNotOpenedAgain)
{
    PhotoFinder first({tree_.rootText()}, true);
    const QList<PhotoRecord> found = walk(first);
    const qint64 photos = found.size();
    ASSERT_GT(first.Counts().opened, photos) << "the non-photographs were opened too";
    const qint64 others = first.Counts().opened - photos;

    QHash<QString, PhotoRecord> known;
    for (const PhotoRecord& r : found)
        known.insert(r.path, r);
    // A record that claims another format shows whether the file was opened.
    known[tree_.textAt("b.png")].format = PhotoFormat::Gif;
    PhotoFinder second({tree_.rootText()}, true);
    second.SetKnown(PhotoRecordTable(known.values()));
    QHash<QString, PhotoRecord> again;
    for (const PhotoRecord& r : walk(second))
        again.insert(r.path, r);
    EXPECT_EQ(second.Counts().opened, others);
    EXPECT_EQ(again[tree_.textAt("b.png")].format, PhotoFormat::Gif);

    // b.png rewritten (same size); a.jpg's modification time put back after a change, which
    // only its inode's time tells. The clock may need a moment to move on.
    const auto changeUntilNoticed = [&](const QByteArray& name, const auto& change) {
        const PhotoRecord& before = known[tree_.textAt(name)];
        for (int tries = 0; tries < 10'000; ++tries) {
            change();
            struct stat info {};
            ::stat(tree_.at(name).constData(), &info);
            if (info.st_mtim.tv_nsec + info.st_mtim.tv_sec * 1'000'000'000LL != before.modified ||
                info.st_ctim.tv_nsec + info.st_ctim.tv_sec * 1'000'000'000LL != before.changed)
                return;
            ::usleep(100);
        }
        ADD_FAILURE() << "the file's times never moved";
    };
    changeUntilNoticed("b.png", [&] { tree_.write("b.png", PhotoBytes(PhotoFormat::Png)); });
    const qint64 modified = known[tree_.textAt("a.jpg")].modified;
    changeUntilNoticed("a.jpg", [&] {
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {modified / 1'000'000'000, modified % 1'000'000'000}};
        ::utimensat(AT_FDCWD, tree_.at("a.jpg").constData(), times, 0);
    });
    PhotoFinder third({tree_.rootText()}, true);
    third.SetKnown(PhotoRecordTable(known.values()));
    again.clear();
    for (const PhotoRecord& r : walk(third))
        again.insert(r.path, r);
    EXPECT_EQ(third.Counts().opened, others + 2);
    EXPECT_EQ(again[tree_.textAt("b.png")].format, PhotoFormat::Png);
    EXPECT_EQ(again[tree_.textAt("a.jpg")].modified, modified);
}

// Results come in batches as the walk goes, and a walk stops when asked.
TEST_F(PhotoFinderTest, StreamsBatchesAndStopsWhenCancelled)
{
    PhotoFinder finder({tree_.rootText()}, true);
    finder.SetBatching(2, 60'000);
    int batches = 0;
    const qsizetype photos = walk(finder, &batches).size();
    EXPECT_EQ(batches, (photos + 1) / 2);

    std::atomic<bool> cancel = false;
    int after = 0;
    EXPECT_FALSE(finder.Walk(cancel, [&](QList<PhotoRecord>&&) {
        ++after;
        cancel = true;
    }));
    EXPECT_EQ(after, 1);
    EXPECT_LT(finder.Counts().entries, qint64(treeEntries().size()));
}

// Folders and files that cannot be read are passed over.
TEST_F(PhotoFinderTest, UnreadableFoldersAndFilesArePassedOver)
{
    ASSERT_TRUE(tree_.write("closed/k.jpg", PhotoBytes(PhotoFormat::Jpeg)));
    ASSERT_TRUE(tree_.lock("closed"));
    ASSERT_TRUE(tree_.lock("a.jpg"));
    if (::access(tree_.at("a.jpg").constData(), R_OK) == 0)
        GTEST_SKIP() << "permissions do not stop this user (root) from reading";
    PhotoFinder finder({tree_.rootText()}, true);
    QSet<QString> paths = expected(true);
    paths.remove(tree_.textAt("a.jpg"));
    EXPECT_EQ(filesOf(walk(finder)), filesOf(paths));
}
