// The music page's folder list and place box on a fixture tree.
#include "saver/setup/FolderList.h"

#include "common/FileNameText.h"
#include "tests/unit/NativeNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

// googletest finds this overload through the argument type and prints rows with it when a
// comparison fails, so a wrong row shows its name, path, depth and open state.
void PrintTo(const FolderRow& r, std::ostream* os)
{
    *os << "{" << r.name.toStdString() << ", " << r.path.toStdString() << ", " << r.depth << ", "
        << r.open << "}";
}

namespace {

// googletest builds a new fixture object for each test, so one test may change permissions or add
// folders without another seeing it.
class SetupFolderList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests append to root_ and compare the result with == against paths from FolderRows,
        // so the temporary path goes through FolderPathForm first.
        root_ = FolderPathForm(dir_.path());
        // mkpath also makes the parents, so "music/closed/inner" gives closed a subfolder that
        // must stay out of the list while closed is not open.
        for (const char* folder : {"music/Été à Zürich", "music/with spaces", "music/.hidden",
                                   "music/Alpha", "music/closed/inner", "other"})
            ASSERT_TRUE(QDir().mkpath(root_ + u'/' + QString::fromUtf8(folder)));
        // A plain file among the folders: it must not become a row, and a later test asks for its
        // subfolders.
        QFile file(root_ + QStringLiteral("/music/a file.mid"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Deletes the whole tree when the fixture ends, which needs the folders inside to be
    // accessible again by then.
    QTemporaryDir dir_;
    QString root_;
};

} // namespace

TEST_F(SetupFolderList, ChainFromThePlaceThenTheVisibleSubfolders)
{
    const auto rows = FolderRows(root_, root_ + QStringLiteral("/music/"));
    // Two rows of chain (the root and music) plus four subfolders. The hidden folder and the file
    // are left out, and the trailing '/' of the argument adds no empty row. It is an ASSERT
    // because the lines below index the rows.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], (FolderRow{root_, root_, 0, true}));
    EXPECT_EQ(rows[1], (FolderRow{"music", root_ + QStringLiteral("/music"), 1, true}));
    // The subfolders' order follows the user's locale; which ones, and how, does not.
    QStringList names;
    for (size_t i = 2; i < rows.size(); ++i) {
        names << rows[i].name;
        EXPECT_EQ(rows[i], (FolderRow{rows[i].name,
                                      root_ + QStringLiteral("/music/") + rows[i].name, 2, false}));
    }
    EXPECT_EQ(names.indexOf(QStringLiteral("Alpha")), 0);
    // A plain sort compares character codes, so É comes after every ASCII letter and the expected
    // list is the same in any locale.
    names.sort();
    EXPECT_EQ(names, QStringList({"Alpha", "closed", "with spaces", "Été à Zürich"}));
}

TEST_F(SetupFolderList, RootAndAFolderOutsideThePlace)
{
    // This lists the real root of the machine, whose contents are unknown, so only rules that hold
    // for any row are checked.
    const auto rootRows = FolderRows(QStringLiteral("/"), QStringLiteral("/"));
    ASSERT_FALSE(rootRows.empty());
    EXPECT_EQ(rootRows[0], (FolderRow{"/", "/", 0, true}));
    for (size_t i = 1; i < rootRows.size(); ++i) {
        EXPECT_FALSE(rootRows[i].open);
        EXPECT_EQ(rootRows[i].path, u'/' + rootRows[i].name); // no doubled '/'
        EXPECT_FALSE(rootRows[i].name.startsWith(u'.'));
    }
    // A folder outside the chosen place chains from the root.
    const auto rows =
        FolderRows(root_ + QStringLiteral("/other"), root_ + QStringLiteral("/music/Alpha"));
    // root_/other is not above music/Alpha, so the chain cannot start there. Alpha has no
    // subfolders, which makes it the last row as well as the open one.
    EXPECT_EQ(rows.front().path, QStringLiteral("/"));
    EXPECT_EQ(rows.back().path, root_ + QStringLiteral("/music/Alpha"));
    EXPECT_TRUE(rows.back().open);
}

TEST_F(SetupFolderList, UnreadableOrMissingFoldersOpenEmpty)
{
    const QString locked = root_ + QStringLiteral("/music/closed");
    // An empty permission set takes away every right, the owner's included.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    if (geteuid() != 0) { // the superuser reads it all the same
        EXPECT_TRUE(VisibleSubfolders(locked).isEmpty());
    }
    // The chain is root, music, closed, so index 2 is the locked folder: it still gets its open
    // row although nothing can be listed below it.
    const auto rows = FolderRows(root_, locked);
    EXPECT_EQ(rows[2].path, locked);
    EXPECT_TRUE(rows[2].open);
    // Without the owner's rights back, the temporary directory could not remove "inner" at the
    // end.
    QFile::setPermissions(locked,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A missing path and a plain file both give an empty list, not an error.
    EXPECT_TRUE(VisibleSubfolders(root_ + QStringLiteral("/gone")).isEmpty());
    EXPECT_TRUE(VisibleSubfolders(root_ + QStringLiteral("/music/a file.mid")).isEmpty());
}

TEST(SetupFolderPlaces, RootHomeThenTheDisksAUserWouldPick)
{
    // The two vfat entries show that the file system type alone does not decide: the stick under
    // /media is offered, /boot/efi is not. Likewise /run is dropped but the disc under /run/media
    // stays.
    const std::vector<MountedVolume> volumes = {
        {"/", "ext4", "/dev/sda1"},
        {"/proc", "proc", "proc"},
        {"/sys", "sysfs", "sysfs"},
        {"/dev", "devtmpfs", "udev"},
        {"/run", "tmpfs", "tmpfs"},
        {"/run/user/1000", "tmpfs", "tmpfs"},
        {"/boot/efi", "vfat", "/dev/sda2"},
        {"/media/u/STICK", "vfat", "/dev/sdb1"},
        {"/run/media/u/CD", "iso9660", "/dev/sr0"},
        {"/data", "ext4", "/dev/sdc1"},
        {"/mnt/share", "cifs", "//server/share"},
        {"/snap/core/1", "squashfs", "/dev/loop0"},
        {"/home", "ext4", "/dev/sda3"},
        {"/var/lib/docker/overlay2/x", "overlay", "overlay"},
    };
    // "/" and the home folder lead, the latter without its trailing '/', and the other places
    // follow in sorted order. "/" is also among the volumes but appears once.
    EXPECT_EQ(FolderPlaces(QStringLiteral("/home/u/"), volumes),
              QStringList({"/", "/home/u", "/data", "/home", "/media/u/STICK", "/mnt/share",
                           "/run/media/u/CD"}));
}

TEST(SetupFolderPlaces, AFolderBelongsToTheLongestPlaceAboveIt)
{
    const QStringList places = {"/", "/home/u", "/home/u/disk"};
    EXPECT_EQ(PlaceOf(QStringLiteral("/home/u/disk/a"), places), QStringLiteral("/home/u/disk"));
    // "/home/u/diskette" begins with the text "/home/u/disk" but is not inside it, so places must
    // match on whole path parts.
    EXPECT_EQ(PlaceOf(QStringLiteral("/home/u/diskette"), places), QStringLiteral("/home/u"));
    EXPECT_EQ(PlaceOf(QStringLiteral("/home/u"), places), QStringLiteral("/home/u"));
    EXPECT_EQ(PlaceOf(QStringLiteral("/etc"), places), QStringLiteral("/"));
}

// A folder named in Latin-1 (not UTF-8) is listed, shown with a replacement character, and
// its path leads back to the exact bytes, so it can be opened and chosen.
TEST_F(SetupFolderList, NamesThatAreNotUtf8AreListedAndKeptExact)
{
    const QByteArray music = QFile::encodeName(root_ + QStringLiteral("/music"));
    // Neither byte is valid UTF-8 here: 0xe9 would need two continuation bytes but a space
    // follows, and 0xc0 never occurs in UTF-8.
    const QByteArray latin1 = music + "/Caf\xe9 \xc0 Paris";
    ASSERT_TRUE(MakeNativeFolder(latin1));
    // A scope guard, not an owner: the deleter frees nothing but removes the folder tree by its
    // bytes, even when an ASSERT below returns early.
    const std::unique_ptr<const QByteArray, void (*)(const QByteArray*)> removeAtEnd(
        &latin1, [](const QByteArray* path) { RemoveNativeTree(*path); });
    ASSERT_TRUE(MakeNativeFolder(latin1 + "/inner"));

    const auto rows = FolderRows(root_, root_ + QStringLiteral("/music"));
    // Searched by name because the row's place depends on the locale. Each bad byte shows as one
    // U+FFFD, written here as its three UTF-8 bytes.
    const auto found = std::find_if(rows.begin(), rows.end(), [](const FolderRow& r) {
        return r.name == QString::fromUtf8("Caf\xef\xbf\xbd \xef\xbf\xbd Paris");
    });
    ASSERT_NE(found, rows.end());
    EXPECT_EQ(FileNameFromText(found->path), latin1);
    EXPECT_TRUE(IsFolder(found->path));

    // Opened, it heads the chain and lists its own subfolder.
    const auto opened = FolderRows(root_, found->path);
    // Root, music, the folder itself and "inner" make four rows.
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[2].path, found->path);
    EXPECT_TRUE(opened[2].open);
    EXPECT_EQ(FileNameFromText(opened[3].path), latin1 + "/inner");
}
