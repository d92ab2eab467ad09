/*
 * Checks the text form in which a list of photo folders is stored, and the folder used by default.
 * The first test sends lists through JoinPhotoFolders and back through SplitPhotoFolders, the
 * second feeds SplitPhotoFolders hand-written strings, so the format itself is pinned and not just
 * the agreement of the two functions. The last test points the environment at a temporary home and
 * reads DefaultPhotoFolder.
 */
#include "photos/PhotoFolders.h"

#include "FileHelpers.h"
#include "ScopedEnvironment.h"
#include "common/FileNameText.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Folder lists of every kind of name come back exactly from the stored string.
TEST(PhotoFolders, EveryListRoundTrips)
{
    // Colons separate entries and backslashes escape, so names holding either, or ending in a
    // backslash, are the ones a join without escaping would break.
    const QStringList cases[] = {
        {QStringLiteral("/home/ann/Pictures")},
        {QStringLiteral("/a"), QStringLiteral("/b c"), QStringLiteral("/d")},
        {QStringLiteral("/photos: 2024"), QStringLiteral("/x:")},
        {QStringLiteral("/back\\slash"), QStringLiteral("/ends in \\")},
        {QStringLiteral("/\\:"), QStringLiteral("/::\\\\")},
        {QStringLiteral("/two\nlines"), QStringLiteral(" /leading space ")},
        {TextFromFileName("/Caf\xe9/\xff\xfe"), QStringLiteral("/\u00e9t\u00e9 \U0001F4F7")},
    };
    for (const QStringList& folders : cases) {
        const QString stored = JoinPhotoFolders(folders);
        EXPECT_EQ(SplitPhotoFolders(stored), folders) << stored.toStdString();
    }
    EXPECT_EQ(JoinPhotoFolders({QStringLiteral("/a"), QString(), QStringLiteral("/b")}),
              JoinPhotoFolders({QStringLiteral("/a"), QStringLiteral("/b")}))
        << "empty entries dropped";
}

// Strings as a person or another program writes them.
TEST(PhotoFolders, StoredStringsSplit)
{
    const struct {
        QString stored;
        QStringList folders;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("/a:/b"), {QStringLiteral("/a"), QStringLiteral("/b")}},
        {QStringLiteral("::/a:::/b:"), {QStringLiteral("/a"), QStringLiteral("/b")}},
        {QStringLiteral("/a\\:b"), {QStringLiteral("/a:b")}},
        {QStringLiteral("/a\\\\:/b"), {QStringLiteral("/a\\"), QStringLiteral("/b")}},
        {QStringLiteral("/a\\b"), {QStringLiteral("/ab")}},
        {QStringLiteral("/a\\"), {QStringLiteral("/a\\")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitPhotoFolders(c.stored), c.folders) << c.stored.toStdString();
}

// The default follows the user's Pictures folder setting, else ~/Pictures.
TEST(PhotoFolders, DefaultIsTheUsersPicturesFolder)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString config = dir.filePath(QStringLiteral("config"));
    // Pictures and Bilder are not created under home: the expected answers do not depend on their
    // existence.
    ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(config));
    // Both overrides must outlive the loop, since $HOME in the file has to give this temporary
    // home.
    const ScopedEnv homeEnv("HOME", home.toLocal8Bit());
    const ScopedEnv configEnv("XDG_CONFIG_HOME", config.toLocal8Bit());
    const struct {
        const char* userDirs; // nullptr: no user-dirs.dirs
        QString folder;
    } cases[] = {
        {nullptr, home + QStringLiteral("/Pictures")},
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home + QStringLiteral("/Bilder")},
        {"# comment\nXDG_MUSIC_DIR=\"$HOME/M\"\nXDG_PICTURES_DIR=\"/srv/photos\"\n",
         QStringLiteral("/srv/photos")},
    };
    for (const auto& c : cases) {
        const QString file = config + QStringLiteral("/user-dirs.dirs");
        // Clears the file of the case before, so that a nullptr case finds none wherever it stands
        // in the table.
        QFile::remove(file);
        if (c.userDirs)
            WriteFile(file, c.userDirs);
        EXPECT_EQ(DefaultPhotoFolder(), c.folder) << (c.userDirs ? c.userDirs : "no file");
    }
}
