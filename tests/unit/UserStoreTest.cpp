#include "platform/store/UserStore.h"
#include "platform/store/RegFile.h"
#include "platform/store/UserStoreFile.h"
#include "tests/unit/UserStoreFixture.h"

#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <future>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QString kKey = QStringLiteral("Software\\Quorvane\\Halverin - QV");

mode_t modeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

using UserStoreFile = UserStoreFixture;

} // namespace

TEST_F(UserStoreFile, FreshWritesProduceTheRegeditTextAndReadBack)
{
    {
        UserStore store(storePath());
        UserStoreKey key = store.OpenKey(QStringLiteral("\\") + kKey, true);
        key.WriteInteger(QStringLiteral("WaitBetweenFrames"), 10);
        key.WriteInteger(QStringLiteral("Negative"), -3);
        key.WriteString(QStringLiteral("MusicDir"), QStringLiteral("c:\\a \"b\" ü"));
    }
    EXPECT_EQ(readRaw(), QByteArray("REGEDIT4\n"
                                    "\n"
                                    "[HKEY_CURRENT_USER\\Software\\Quorvane\\Halverin - QV]\n"
                                    "\"WaitBetweenFrames\"=dword:0000000a\n"
                                    "\"Negative\"=dword:fffffffd\n"
                                    "\"MusicDir\"=\"c:\\\\a \\\"b\\\" \xc3\xbc\"\n"
                                    "\n"));

    UserStore reopened(storePath());
    UserStoreKey key = reopened.OpenKey(kKey, false);
    EXPECT_EQ(key.ReadInteger(QStringLiteral("WaitBetweenFrames")), 10);
    EXPECT_EQ(key.ReadInteger(QStringLiteral("Negative")), -3);
    EXPECT_EQ(key.ReadString(QStringLiteral("MusicDir")), QStringLiteral("c:\\a \"b\" ü"));
}

TEST_F(UserStoreFile, FileIsPrivateAndItsFolderIsCreatedPrivate)
{
    UserStore store(storePath());
    store.OpenKey(kKey, true).WriteInteger(QStringLiteral("X"), 1);
    EXPECT_EQ(modeOf(storePath()), 0600u);
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_TRUE(filesBeside().isEmpty()) << filesBeside().join(u' ').toStdString();
}

TEST_F(UserStoreFile, NamesCompareWithoutCaseAndKeepTheirFirstSpelling)
{
    UserStore store(storePath());
    store.OpenKey(QStringLiteral("Control Panel\\Desktop"), true)
        .WriteInteger(QStringLiteral("ScreenSaveUsePassword"), 1);
    store.OpenKey(QStringLiteral("CONTROL PANEL\\desktop"), false)
        .WriteInteger(QStringLiteral("screensaveusepassword"), 0);

    UserStore reopened(storePath());
    EXPECT_EQ(reopened.OpenKey(QStringLiteral("control panel\\DESKTOP"), false)
                  .ReadInteger(QStringLiteral("SCREENSAVEUSEPASSWORD")),
              0);
    const QString text = QString::fromUtf8(readRaw());
    EXPECT_TRUE(text.contains(QStringLiteral("[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
                                             "\"ScreenSaveUsePassword\"=dword:00000000\n")))
        << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Desktop]")), 1);
}

TEST_F(UserStoreFile, OpeningWithoutCreateFailsOnlyForMissingKeys)
{
    UserStore store(storePath());
    EXPECT_THROW(store.OpenKey(kKey, false), StoreError);
    EXPECT_FALSE(QFileInfo::exists(storePath())) << "a failed open must not write";

    store.OpenKey(kKey, true);
    EXPECT_TRUE(QFileInfo::exists(storePath())) << "creating a key saves it";
    // Parents of an existing key exist, as in the registry; siblings do not.
    EXPECT_NO_THROW(store.OpenKey(QStringLiteral("Software\\Quorvane"), false));
    EXPECT_NO_THROW(store.OpenKey(QStringLiteral("\\Software"), false));
    EXPECT_THROW(store.OpenKey(QStringLiteral("Software\\Quorv"), false), StoreError);
    EXPECT_THROW(store.OpenKey(QStringLiteral("Software\\\\Quorvane"), true), StoreError);
}

// What each stored form yields for an integer read and a string read.
TEST_F(UserStoreFile, ReadsByStoredType)
{
    struct Case {
        const char* line;
        std::optional<qint32> integer; // nullopt: the integer read fails
        std::optional<QString> text;   // nullopt: the string read fails
    };
    const Case cases[] = {
        {"\"V\"=dword:00000007", 7, std::nullopt},
        {"\"V\"=dword:FFFFFFFF", -1, std::nullopt},
        {"\"V\"=dword:7", 7, std::nullopt},
        {"\"V\"=dword:123456789", std::nullopt, std::nullopt}, // wider than 32 bits
        {"\"V\"=\"12\"", std::nullopt, QStringLiteral("12")},
        {"\"V\"=\"\"", std::nullopt, QString()},
        {"\"V\"=\"a\\\\b\\\"c\\d\"", std::nullopt, QStringLiteral("a\\b\"c\\d")},
        // Expandable string: accepted as a string, left unexpanded.
        {"\"V\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,2f,00,6d,00,00,00", std::nullopt,
         QStringLiteral("%HOME%/m")},
        {"\"V\"=hex(1):41,00,0a,00,42,00,00,00", std::nullopt, QStringLiteral("A\nB")},
        {"\"V\"=hex(4):0a,00,00,00", 10, std::nullopt},
        {"\"V\"=hex:01,02", std::nullopt, std::nullopt},
        {"\"V\"=hex(7):41,00,00,00,00,00", std::nullopt, std::nullopt},
        {"\"Other\"=dword:00000001", std::nullopt, QString()}, // missing: "" but no integer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        writeRaw(fileWithKey(kKey, QString::fromUtf8(c.line) + u'\n'));
        UserStore store(storePath());
        ASSERT_FALSE(store.HasBrokenFile());
        UserStoreKey key = store.OpenKey(kKey, false);
        if (c.integer)
            EXPECT_EQ(key.ReadInteger(QStringLiteral("v")), *c.integer);
        else
            EXPECT_THROW(key.ReadInteger(QStringLiteral("v")), StoreError);
        if (c.text)
            EXPECT_EQ(key.ReadString(QStringLiteral("v")), *c.text);
        else
            EXPECT_THROW(key.ReadString(QStringLiteral("v")), StoreError);
    }
}

TEST_F(UserStoreFile, ReadsRegeditLayoutAndKeepsForeignValuesOnRewrite)
{
    // CRLF line ends, a comment, hex data continued over lines, a default value, a value
    // too wide to read and a second key: all survive a write elsewhere.
    writeRaw("REGEDIT4\r\n\r\n; exported\r\n"
             "[HKEY_CURRENT_USER\\Software\\Quorvane\\Halverin - QV]\r\n"
             "@=\"default\"\r\n"
             "\"Dir\"=hex(2):2f,00,6d,00,75,00,\\\r\n"
             "  73,00,00,00\r\n"
             "\"Wide\"=dword:1234567890\r\n"
             "\r\n"
             "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"
             "\"Blob\"=hex:de,ad,be,ef\r\n");
    UserStore store(storePath());
    ASSERT_FALSE(store.HasBrokenFile());
    UserStoreKey key = store.OpenKey(kKey, false);
    EXPECT_EQ(key.ReadString(QString()), QStringLiteral("default"));
    EXPECT_EQ(key.ReadString(QStringLiteral("Dir")), QStringLiteral("/mus"));
    EXPECT_THROW(key.ReadInteger(QStringLiteral("Wide")), StoreError);

    key.WriteInteger(QStringLiteral("New"), 2);
    const QString text = QString::fromUtf8(readRaw());
    EXPECT_TRUE(text.contains(QStringLiteral("@=\"default\"\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"Dir\"=hex(2):2f,00,6d,00,75,00,73,00,00,00\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"Wide\"=dword:1234567890\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"Blob\"=hex:de,ad,be,ef\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"New\"=dword:00000002\n")));
}

TEST_F(UserStoreFile, LongAndMultiLineValuesRoundTrip)
{
    const QString megabyte(1 << 20, u'x');
    const QString lines = QStringLiteral("first\nsecond\r\n\"quoted\" \\");
    QByteArray blob;
    for (int i = 0; i < 300; ++i)
        blob.append(char(i));
    {
        UserStore store(storePath());
        UserStoreKey key = store.OpenKey(kKey, true);
        key.WriteString(QStringLiteral("Big"), megabyte);
        key.WriteString(QStringLiteral("Lines"), lines);
    }
    // Every physical line of the file stays short except the big quoted string.
    for (const QByteArray& line : readRaw().split('\n')) {
        if (!line.startsWith("\"Big\"")) {
            EXPECT_LE(line.size(), 80) << line.constData();
        }
    }

    UserStore reopened(storePath());
    ASSERT_FALSE(reopened.HasBrokenFile());
    UserStoreKey key = reopened.OpenKey(kKey, false);
    EXPECT_EQ(key.ReadString(QStringLiteral("Big")), megabyte);
    EXPECT_EQ(key.ReadString(QStringLiteral("Lines")), lines);
}

TEST_F(UserStoreFile, MissingFileIsAnEmptyStoreAndNotBroken)
{
    UserStore store(storePath());
    EXPECT_FALSE(store.HasBrokenFile());
    EXPECT_FALSE(store.KeyExists(kKey));
    store.OpenKey(kKey, true).WriteInteger(QStringLiteral("X"), 1);
    EXPECT_TRUE(store.SetAsidePath().isEmpty());
    EXPECT_TRUE(filesBeside().isEmpty());
}

// Files of which not one line can be read (or that are too large to be settings) read as an
// empty store; the first write moves the original aside byte for byte and then writes a
// good file.
TEST_F(UserStoreFile, FilesWithNothingReadableAreKeptAsideAtTheFirstWrite)
{
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919) % 256));
    QByteArray oversized = fileWithKey(kKey, QStringLiteral("\"A\"=dword:00000001\n"));
    while (oversized.size() <= kMaxStoreFileBytes)
        oversized += "; " + QByteArray(1000, 'x') + '\n';
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty file", QByteArray()},
        {"binary garbage", garbage},
        {"text of another kind", "Dear diary,\n\ntoday I moved my settings.\n"},
        {"larger than 16 MB", oversized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        writeRaw(c.bytes);

        UserStore store(storePath());
        EXPECT_TRUE(store.HasBrokenFile());
        EXPECT_FALSE(store.KeyExists(kKey));
        EXPECT_EQ(readRaw(), c.bytes) << "reading alone must not touch the file";

        store.OpenKey(kKey, true).WriteInteger(QStringLiteral("A"), 2);
        EXPECT_FALSE(store.HasBrokenFile());
        ASSERT_FALSE(store.SetAsidePath().isEmpty());
        EXPECT_TRUE(QFileInfo(store.SetAsidePath())
                        .fileName()
                        .startsWith(QStringLiteral("user.reg.broken-")));
        QFile aside(store.SetAsidePath());
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), c.bytes);

        UserStore reopened(storePath());
        EXPECT_FALSE(reopened.HasBrokenFile());
        EXPECT_EQ(reopened.OpenKey(kKey, false).ReadInteger(QStringLiteral("A")), 2);
    }
}

// A slip in one line costs that line only: the lines around it count, the line is named
// once on standard error and stays in its place through every rewrite, and nothing is
// moved aside. After a section header that cannot be read, the values have no key and are
// kept the same way.
TEST_F(UserStoreFile, AnUnreadableLineIsKeptInPlaceAndNamedOnce)
{
    struct Case {
        const char* name;
        QByteArray bad;         // line 5, between "A" (line 4) and "B"
        std::vector<int> named; // the lines named on standard error
        bool bReadable;
    };
    const Case cases[] = {
        {"number without its type", "\"WaitBetweenFrames\"=10", {5}, true},
        {"zero byte", QByteArray("\"X\"=\"a\0b\"", 10), {5}, true},
        {"cut inside a string", "\"X\"=\"te", {5}, true},
        {"cut inside a dword", "\"X\"=dwo", {5}, true},
        {"dword with a non-hex digit", "\"X\"=dword:0000001g", {5}, true},
        {"hex item of three digits", "\"X\"=hex:123", {5}, true},
        {"continuation into a value line", "\"H\"=hex:01,02,\\", {5}, true},
        {"text after a string", "\"X\"=\"x\" y", {5}, true},
        {"a second header", "REGEDIT4", {5}, true},
        {"cut inside a section name", "[HKEY_CUR", {5, 6}, false},
        {"key deletion", "[-HKEY_CURRENT_USER\\X]", {5, 6}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        const QByteArray head = fileWithKey(kKey, QStringLiteral("\"A\"=dword:00000001\n"));
        const QByteArray original = head + c.bad + "\n\"B\"=\"text\"\n";
        writeRaw(original);

        testing::internal::CaptureStderr();
        UserStore store(storePath());
        const bool broken = store.HasBrokenFile();
        const bool hasKey = store.KeyExists(kKey);
        const QString firstReport = QString::fromStdString(testing::internal::GetCapturedStderr());
        EXPECT_FALSE(broken);
        ASSERT_TRUE(hasKey);
        EXPECT_EQ(firstReport.count(QStringLiteral(": not understood")), qsizetype(c.named.size()))
            << firstReport.toStdString();
        for (int line : c.named)
            EXPECT_TRUE(firstReport.contains(QStringLiteral("line %1:").arg(line)))
                << firstReport.toStdString();
        EXPECT_FALSE(firstReport.contains(QStringLiteral("text"))) << "lines are named, not shown";

        UserStoreKey key = store.OpenKey(kKey, false);
        EXPECT_EQ(key.ReadInteger(QStringLiteral("A")), 1);
        EXPECT_EQ(key.ValueExists(QStringLiteral("B")), c.bReadable);

        testing::internal::CaptureStderr();
        key.WriteInteger(QStringLiteral("C"), 2);
        // Another process's save makes this store read the file again.
        UserStore(storePath()).OpenKey(kKey, false).WriteInteger(QStringLiteral("D"), 3);
        EXPECT_EQ(key.ReadInteger(QStringLiteral("D")), 3);
        const std::string laterReports = testing::internal::GetCapturedStderr();

        const QByteArray added = "\"C\"=dword:00000002\n\"D\"=dword:00000003\n";
        if (c.bReadable)
            EXPECT_EQ(readRaw(), original + added + "\n");
        else // the lines after the unreadable header stay after the key they followed
            EXPECT_EQ(readRaw(), head + added + "\n" + c.bad + "\n\"B\"=\"text\"\n\n");
        EXPECT_TRUE(filesBeside().isEmpty()) << filesBeside().join(u' ').toStdString();
        // The second store names the line once itself; the first never again.
        EXPECT_EQ(QString::fromStdString(laterReports).count(QStringLiteral(": not understood")),
                  qsizetype(c.named.size()))
            << laterReports;
    }
}

// Comments, before the first section as well as after data, survive a rewrite; a file
// without its header line still counts and gets the header back.
TEST_F(UserStoreFile, CommentsAndAMissingHeaderSurviveARewrite)
{
    writeRaw("; my settings\r\n"
             "[HKEY_CURRENT_USER\\Control Panel\\Desktop] ; the password lives here\r\n"
             "\"ScreenSaveUsePassword\"=dword:00000001 ; on since May\r\n"
             "; the hash\r\n"
             "\"ScreenSave_Data\"=\"$y$j9T$abc\";keep\r\n"
             "\"Blob\"=hex:01,02 ; three\r\n");
    UserStore store(storePath());
    ASSERT_FALSE(store.HasBrokenFile());
    UserStoreKey key = store.OpenKey(QStringLiteral("Control Panel\\Desktop"), false);
    EXPECT_EQ(key.ReadInteger(QStringLiteral("ScreenSaveUsePassword")), 1);
    EXPECT_EQ(key.ReadString(QStringLiteral("ScreenSave_Data")), QStringLiteral("$y$j9T$abc"));

    key.WriteInteger(QStringLiteral("ScreenSaveUsePassword"), 0);
    EXPECT_EQ(readRaw(),
              QByteArray("REGEDIT4\n"
                         "; my settings\n"
                         "\n"
                         "[HKEY_CURRENT_USER\\Control Panel\\Desktop] ; the password lives here\n"
                         "\"ScreenSaveUsePassword\"=dword:00000000 ; on since May\n"
                         "; the hash\n"
                         "\"ScreenSave_Data\"=\"$y$j9T$abc\" ;keep\n"
                         "\"Blob\"=hex:01,02 ; three\n"
                         "\n"));
}

TEST_F(UserStoreFile, SetAsideNeverReplacesAnEarlierCopy)
{
    writeRaw("first");
    const QString one = MoveStoreFileAside(storePath());
    writeRaw("second");
    const QString two = MoveStoreFileAside(storePath());
    ASSERT_FALSE(one.isEmpty());
    ASSERT_FALSE(two.isEmpty());
    EXPECT_NE(one, two);
    QFile a(one), b(two);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), "first");
    EXPECT_EQ(b.readAll(), "second");
    EXPECT_TRUE(MoveStoreFileAside(storePath()).isEmpty()) << "nothing left to move";
}

TEST_F(UserStoreFile, WriteIntoAFolderThatCannotExistFailsAndKeepsMemory)
{
    // The store's folder is a regular file: no user, root included, can create files in it.
    QFile blocker(dir_.path() + QStringLiteral("/halverin"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    UserStore store(storePath());
    EXPECT_THROW(store.OpenKey(kKey, true), StoreError);
    EXPECT_FALSE(store.KeyExists(kKey)) << "a failed write must not change the store";
    try {
        store.OpenKey(kKey, true);
    } catch (const StoreError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(folder())) << e.what();
    }
}

// A write that the system refuses midway (file size limit, which binds root as well).
TEST_F(UserStoreFile, WriteRefusedBySystemLeavesOldFileWhole)
{
    const QByteArray old = fileWithKey(kKey, QStringLiteral("\"A\"=dword:00000001\n"));
    writeRaw(old);
    UserStore store(storePath());
    UserStoreKey key = store.OpenKey(kKey, false);

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        key.WriteString(QStringLiteral("B"), QString(100, u'b'));
    } catch (const StoreError&) {
        threw = true;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(threw);
    EXPECT_EQ(readRaw(), old);
    EXPECT_TRUE(filesBeside().isEmpty()) << filesBeside().join(u' ').toStdString();
    EXPECT_FALSE(key.ValueExists(QStringLiteral("B")));
    // The store goes on working once the system lets it.
    key.WriteString(QStringLiteral("B"), QStringLiteral("ok"));
    EXPECT_EQ(UserStore(storePath()).OpenKey(kKey, false).ReadString(QStringLiteral("B")),
              QStringLiteral("ok"));
}

TEST_F(UserStoreFile, SaveInterruptedBeforeRenameLeavesOldFileWhole)
{
    const QByteArray old = fileWithKey(kKey, QStringLiteral("\"A\"=dword:00000001\n"));
    writeRaw(old);
    UserStore store(storePath());
    QByteArray pending;
    store.SetHooks({{}, [&](const QString& temporary) {
                        QFile f(temporary);
                        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
                        pending = f.readAll();
                        EXPECT_EQ(modeOf(temporary), 0600u);
                        throw StoreError("interrupted");
                    }});
    EXPECT_THROW(store.OpenKey(kKey, false).WriteInteger(QStringLiteral("A"), 2), StoreError);

    EXPECT_TRUE(pending.contains("\"A\"=dword:00000002")) << "the new content was complete";
    EXPECT_EQ(readRaw(), old);
    EXPECT_TRUE(filesBeside().isEmpty()) << filesBeside().join(u' ').toStdString();
    EXPECT_EQ(store.OpenKey(kKey, false).ReadInteger(QStringLiteral("A")), 1);
}

// A save that was killed leaves its temporary copy behind (a full copy, password hash
// included): ignored when reading, removed by the next write. Files that only look alike
// stay.
TEST_F(UserStoreFile, OrphanedTemporaryCopiesAreRemovedByTheNextWrite)
{
    const QByteArray old = fileWithKey(kKey, QStringLiteral("\"A\"=dword:00000001\n"));
    writeRaw(old);
    const QStringList orphans{QStringLiteral("user.reg.tmp-Ab12Cd"),
                              QStringLiteral("user.reg.tmp-zzzzzz")};
    const QStringList others{QStringLiteral("user.reg.tmp-notes.txt"),
                             QStringLiteral("other.reg.tmp-Ab12Cd")};
    for (const QString& name : orphans + others) {
        QFile leftover(folder() + u'/' + name);
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
        leftover.write(fileWithKey(kKey, QStringLiteral("\"A\"=dword:00000009\n")).left(40));
    }

    UserStore store(storePath());
    EXPECT_FALSE(store.HasBrokenFile());
    EXPECT_EQ(store.OpenKey(kKey, false).ReadInteger(QStringLiteral("A")), 1);
    store.OpenKey(kKey, false).WriteInteger(QStringLiteral("B"), 2);
    EXPECT_EQ(UserStore(storePath()).OpenKey(kKey, false).ReadInteger(QStringLiteral("A")), 1);
    QStringList left = filesBeside();
    left.sort();
    QStringList expected = others;
    expected.sort();
    EXPECT_EQ(left, expected);
}

// Two processes on one file, as the setup dialog (open for minutes) and a password change
// made meanwhile: each read sees the other's save, each write keeps it.
TEST_F(UserStoreFile, EachStoreSeesAndKeepsWhatAnotherStoredMeanwhile)
{
    const QString desktop = QStringLiteral("Control Panel\\Desktop");
    UserStore dialog(storePath());
    dialog.OpenKey(kKey, true).WriteInteger(QStringLiteral("WaitBetweenFrames"), 5);
    UserStoreKey settings = dialog.OpenKey(kKey, false);

    {
        UserStore passwordChange(storePath());
        UserStoreKey key = passwordChange.OpenKey(desktop, true);
        key.WriteString(QStringLiteral("ScreenSave_Data"), QStringLiteral("$y$j9T$hash"));
        key.WriteInteger(QStringLiteral("ScreenSaveUsePassword"), 1);
    }
    ASSERT_TRUE(dialog.KeyExists(desktop));
    EXPECT_EQ(dialog.OpenKey(desktop, false).ReadInteger(QStringLiteral("ScreenSaveUsePassword")),
              1);

    settings.WriteInteger(QStringLiteral("WaitBetweenFrames"), 9);
    UserStore after(storePath());
    EXPECT_EQ(after.OpenKey(desktop, false).ReadString(QStringLiteral("ScreenSave_Data")),
              QStringLiteral("$y$j9T$hash"));
    EXPECT_EQ(after.OpenKey(kKey, false).ReadInteger(QStringLiteral("WaitBetweenFrames")), 9);

    // An edit in place (same file, same size) is seen as well.
    QByteArray edited = readRaw();
    edited.replace("dword:00000009", "dword:0000000c");
    writeRaw(edited);
    EXPECT_EQ(settings.ReadInteger(QStringLiteral("WaitBetweenFrames")), 12);
}

// Writers in several threads, each with a store of its own (as separate processes would
// have), all at once: none loses another's value.
TEST_F(UserStoreFile, SimultaneousWritersLoseNothing)
{
    constexpr int kWriters = 4;
    constexpr int kWrites = 15;
    std::atomic<int> failures = 0;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            try {
                UserStore store(storePath());
                for (int i = 0; i < kWrites; ++i)
                    store.OpenKey(kKey, true)
                        .WriteInteger(QStringLiteral("W%1-%2").arg(w).arg(i), i);
            } catch (const StoreError&) {
                ++failures;
            }
        });
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(failures, 0);

    UserStore after(storePath());
    UserStoreKey key = after.OpenKey(kKey, false);
    int present = 0;
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kWrites; ++i)
            present += key.ValueExists(QStringLiteral("W%1-%2").arg(w).arg(i)) ? 1 : 0;
    EXPECT_EQ(present, kWriters * kWrites);
}

// A write that starts while another is between its temporary copy and the rename waits:
// it neither removes that copy as an orphan nor saves over the value being stored.
TEST_F(UserStoreFile, AWriterWaitsForASaveUnderWay)
{
    UserStore first(storePath());
    first.OpenKey(kKey, true);
    std::thread second;
    first.SetHooks(
        {{}, [&](const QString&) {
             if (second.joinable())
                 return;
             second = std::thread([this] {
                 UserStore(storePath()).OpenKey(kKey, false).WriteInteger(QStringLiteral("B"), 2);
             });
             // Time for a writer that does not wait to do its harm.
             std::this_thread::sleep_for(std::chrono::milliseconds(300));
         }});
    EXPECT_NO_THROW(first.OpenKey(kKey, false).WriteInteger(QStringLiteral("A"), 1));
    second.join();
    UserStore after(storePath());
    UserStoreKey key = after.OpenKey(kKey, false);
    EXPECT_TRUE(key.ValueExists(QStringLiteral("A")));
    EXPECT_TRUE(key.ValueExists(QStringLiteral("B")));
}

// Something other than a regular file at the settings path is never opened (a FIFO would
// block the reader for good) nor moved or replaced: the store reads as empty and refuses
// to write.
TEST_F(UserStoreFile, AFifoAtThePathIsNeitherReadNorReplaced)
{
    QDir().mkpath(folder());
    ASSERT_EQ(::mkfifo(QFile::encodeName(storePath()).constData(), 0600), 0);
    auto opened =
        std::async(std::launch::async, [this] { return UserStore(storePath()).KeyExists(kKey); });
    if (opened.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
        // Let the blocked reader go, so that the test can end.
        ::close(::open(QFile::encodeName(storePath()).constData(), O_WRONLY | O_NONBLOCK));
        FAIL() << "opening the store blocked on the FIFO";
    }
    EXPECT_FALSE(opened.get());

    UserStore store(storePath());
    EXPECT_FALSE(store.HasBrokenFile());
    EXPECT_TRUE(store.WriteRefusal().contains(QStringLiteral("a FIFO")))
        << store.WriteRefusal().toStdString();
    EXPECT_THROW(store.OpenKey(kKey, true), StoreError);
    struct stat after {};
    ASSERT_EQ(::lstat(QFile::encodeName(storePath()).constData(), &after), 0);
    EXPECT_TRUE(S_ISFIFO(after.st_mode));
    EXPECT_TRUE(filesBeside().isEmpty()) << filesBeside().join(u' ').toStdString();
}

TEST_F(UserStoreFile, ValuesThatWouldMakeTheFileTooLargeAreRefused)
{
    const QByteArray old = fileWithKey(kKey, QStringLiteral("\"A\"=dword:00000001\n"));
    writeRaw(old);
    UserStore store(storePath());
    EXPECT_THROW(store.OpenKey(kKey, false)
                     .WriteString(QStringLiteral("Big"), QString(kMaxStoreFileBytes, u'x')),
                 StoreError);
    EXPECT_EQ(readRaw(), old);
}

// A settings file that is a symbolic link (a dotfile manager's) stays one: the settings
// file it names is replaced in its own folder, or made there when it does not exist yet.
TEST_F(UserStoreFile, ALinkedFileStaysALink)
{
    const QString dotfiles = dir_.path() + QStringLiteral("/dotfiles");
    struct Case {
        const char* name;
        std::optional<QByteArray> target; // nullopt: no file there yet
    };
    const Case cases[] = {
        {"readable", fileWithKey(kKey, QStringLiteral("\"A\"=dword:00000001\n"))},
        {"not there yet", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        QDir(dotfiles).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder()) && QDir().mkpath(dotfiles));
        const QByteArray link = "../dotfiles/halverin.reg";
        ASSERT_EQ(::symlink(link.constData(), QFile::encodeName(storePath()).constData()), 0);
        const QString target = dotfiles + QStringLiteral("/halverin.reg");
        if (c.target) {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.target);
        }

        UserStore store(storePath());
        store.OpenKey(kKey, true).WriteInteger(QStringLiteral("B"), 2);

        EXPECT_EQ(QFile::symLinkTarget(storePath()), target);
        QByteArray name(PATH_MAX, '\0');
        name.truncate(::readlink(QFile::encodeName(storePath()).constData(), name.data(),
                                 size_t(name.size())));
        EXPECT_EQ(name, link);
        EXPECT_EQ(modeOf(target), 0600u);
        EXPECT_EQ(UserStore(target).OpenKey(kKey, false).ReadInteger(QStringLiteral("B")), 2);
        EXPECT_TRUE(filesBeside().isEmpty()) << filesBeside().join(u' ').toStdString();
        const QStringList inDotfiles = QDir(dotfiles).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(inDotfiles, QStringList{QStringLiteral("halverin.reg")});
    }
}

namespace {

// What can be seen of a file from outside: its type, identity, size, times and content (of a
// regular file), and the names in its folder.
struct FileState {
    bool exists = false;
    mode_t mode = 0;
    ino_t inode = 0;
    dev_t device = 0;
    off_t size = 0;
    timespec modified{};
    QByteArray content;
    QStringList folder;

    bool operator==(const FileState& o) const
    {
        return exists == o.exists && mode == o.mode && inode == o.inode && device == o.device &&
               size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && content == o.content && folder == o.folder;
    }
};

FileState stateOf(const QString& path)
{
    FileState state;
    state.folder =
        QDir(QFileInfo(path).path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return state;
    state.exists = true;
    state.mode = info.st_mode;
    state.inode = info.st_ino;
    state.device = info.st_rdev;
    state.size = info.st_size;
    state.modified = info.st_mtim;
    if (S_ISREG(info.st_mode)) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            state.content = f.readAll();
    }
    return state;
}

QByteArray linkText(const QString& path)
{
    QByteArray text(PATH_MAX, '\0');
    const ssize_t length =
        ::readlink(QFile::encodeName(path).constData(), text.data(), size_t(text.size()));
    text.truncate(length < 0 ? 0 : length);
    return text;
}

} // namespace

// Whatever the settings file links to that is not a settings file of the store's own is left
// exactly as it is, from the first read through every write: not opened, not moved, not
// replaced, not written. The store reads as empty, says so once on standard error, and
// every write fails. Only an unreadable file in the settings folder is kept aside.
TEST_F(UserStoreFile, WhatALinkNamesIsLeftAloneUnlessItIsTheStoresOwn)
{
    const QString elsewhere = dir_.path() + QStringLiteral("/elsewhere");
    struct Case {
        const char* name;
        // Makes what the link names and returns the link's text (empty: no link, the
        // settings path itself was made).
        std::function<QByteArray()> make;
        QString watched; // the path that must stay as it is
        bool keptAside = false;
    };
    // A device node of its own where the test may make one (as root), so that a store that
    // moves it harms nothing; else the system's.
    const QString device = elsewhere + QStringLiteral("/null");
    auto makeDevice = [&] {
        if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0)
            return QFile::encodeName(device);
        return QByteArray("/dev/null");
    };
    const Case cases[] = {
        {"character device", makeDevice, QString()},
        {"FIFO",
         [&] {
             EXPECT_EQ(::mkfifo(QFile::encodeName(elsewhere + "/fifo").constData(), 0600), 0);
             return QFile::encodeName(elsewhere + "/fifo");
         },
         elsewhere + "/fifo"},
        {"folder",
         [&] {
             EXPECT_TRUE(QDir().mkpath(elsewhere + "/folder"));
             return QByteArray("../elsewhere/folder");
         },
         elsewhere + "/folder"},
        {"unreadable file outside the settings folder",
         [&] {
             QFile notes(elsewhere + "/todo.txt");
             EXPECT_TRUE(notes.open(QIODevice::WriteOnly));
             notes.write("buy milk\nwater the plants\n");
             return QFile::encodeName(notes.fileName());
         },
         elsewhere + "/todo.txt"},
        {"missing file in a missing folder",
         [&] { return QFile::encodeName(elsewhere + "/unmounted/user.reg"); },
         elsewhere + "/unmounted"},
        {"link loop",
         [&] {
             EXPECT_EQ(::symlink("user.reg", QFile::encodeName(folder() + "/loop").constData()), 0);
             return QByteArray("loop");
         },
         folder() + "/loop"},
        {"folder at the settings path itself",
         [&] {
             EXPECT_TRUE(QDir().mkpath(storePath()));
             return QByteArray();
         },
         storePath()},
        {"unreadable file in the settings folder",
         [&] {
             QFile own(folder() + "/own.reg");
             EXPECT_TRUE(own.open(QIODevice::WriteOnly));
             own.write("garbage\n");
             return QByteArray("own.reg");
         },
         QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        QDir(elsewhere).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder()) && QDir().mkpath(elsewhere));
        const QByteArray link = c.make();
        if (!link.isEmpty()) {
            ASSERT_EQ(::symlink(link.constData(), QFile::encodeName(storePath()).constData()), 0);
        }
        const QString watched =
            c.watched.isEmpty() && !c.keptAside ? QFile::decodeName(link) : c.watched;
        const FileState before = stateOf(watched);
        const QStringList besideBefore =
            QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

        testing::internal::CaptureStderr();
        UserStore store(storePath());
        EXPECT_FALSE(store.KeyExists(kKey));
        UserStoreBatch values;
        values.WriteInteger(kKey, QStringLiteral("A"), 1);
        values.WriteString(kKey, QStringLiteral("B"), QStringLiteral("b"));
        if (c.keptAside) {
            store.Write(values);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(linkText(storePath()), link);
            EXPECT_EQ(UserStore(storePath()).OpenKey(kKey, false).ReadInteger(QStringLiteral("A")),
                      1);
            QFile aside(store.SetAsidePath());
            ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << store.SetAsidePath().toStdString();
            EXPECT_EQ(aside.readAll(), QByteArray("garbage\n"));
            EXPECT_EQ(QFileInfo(aside).canonicalPath(), QFileInfo(folder()).canonicalFilePath());
            continue;
        }
        EXPECT_FALSE(store.HasBrokenFile());
        const QString refusal = store.WriteRefusal();
        EXPECT_TRUE(refusal.contains(storePath())) << refusal.toStdString();
        for (int attempt = 0; attempt < 3; ++attempt) {
            try {
                store.Write(values);
                ADD_FAILURE() << "the write went through";
            } catch (const StoreError& e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(refusal)) << e.what();
            }
            EXPECT_FALSE(store.KeyExists(kKey));
        }
        EXPECT_THROW(store.OpenKey(kKey, true), StoreError);
        const QString reports = QString::fromStdString(testing::internal::GetCapturedStderr());
        EXPECT_EQ(reports.count(u'\n'), 1) << reports.toStdString();
        EXPECT_TRUE(reports.contains(QStringLiteral("will not write there")))
            << reports.toStdString();

        EXPECT_TRUE(stateOf(watched) == before) << watched.toStdString() << " was changed";
        if (!link.isEmpty()) {
            EXPECT_EQ(linkText(storePath()), link);
        }
        EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System),
                  besideBefore);
    }
}

// The values of a batch are saved in one rewrite of the file, in their order; a value that
// cannot be written ends the batch with the values before it saved; a save that fails saves
// none of them.
TEST_F(UserStoreFile, ABatchIsOneRewrite)
{
    const QByteArray old = fileWithKey(kKey, QStringLiteral("\"A\"=dword:00000001\n"));
    const QString other = QStringLiteral("Software\\Other");
    struct Case {
        const char* name;
        QString badName;        // the first value of this name cannot be written
        bool interrupt = false; // the save of the file fails
        int rewrites;
        QStringList saved; // values of kKey afterwards, in file order
        qint32 a;          // the value of A afterwards
        bool otherKey;     // the other key was saved
    };
    const Case cases[] = {
        {"all written", QString(), false, 1, {"A", "B", "C"}, 4, true},
        {"refused midway", QStringLiteral("C"), false, 1, {"A", "B"}, 2, true},
        {"refused first", QStringLiteral("A"), false, 0, {"A"}, 1, false},
        {"save interrupted", QString(), true, 1, {"A"}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeRaw(old);
        UserStore store(storePath());
        int rewrites = 0;
        bool refused = false;
        store.SetHooks({[&](const QString&, const QString& name) {
                            if (name == c.badName && !refused) {
                                refused = true;
                                throw StoreError("refused");
                            }
                        },
                        [&](const QString&) {
                            ++rewrites;
                            if (c.interrupt)
                                throw StoreError("interrupted");
                        }});
        UserStoreBatch values;
        values.WriteInteger(kKey, QStringLiteral("A"), 2);
        values.WriteString(kKey, QStringLiteral("B"), QStringLiteral("b"));
        values.WriteInteger(other, QStringLiteral("X"), 7);
        values.WriteInteger(kKey, QStringLiteral("C"), 3);
        values.WriteInteger(kKey, QStringLiteral("A"), 4); // the later value of a name wins
        const bool fails = !c.badName.isEmpty() || c.interrupt;
        if (fails) {
            EXPECT_THROW(store.Write(values), StoreError);
        } else {
            store.Write(values);
        }
        EXPECT_EQ(rewrites, c.rewrites);

        UserStore reopened(storePath());
        const ParsedRegFile parsed = ParseRegFile(readRaw());
        const RegKey* key = parsed.document.findKey(QStringLiteral("HKEY_CURRENT_USER\\") + kKey);
        ASSERT_NE(key, nullptr);
        QStringList names;
        for (const RegEntry& entry : key->entries())
            names.append(entry.value.name);
        EXPECT_EQ(names, c.saved);
        EXPECT_EQ(reopened.OpenKey(kKey, false).ReadInteger(QStringLiteral("A")), c.a);
        EXPECT_EQ(reopened.KeyExists(other), c.otherKey);
        EXPECT_TRUE(filesBeside().isEmpty()) << filesBeside().join(u' ').toStdString();
    }

    // Nothing to write: no rewrite, and no file where there was none.
    QDir(folder()).removeRecursively();
    UserStore fresh(storePath());
    fresh.Write(UserStoreBatch());
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

// A settings file without write permission is left as it is: writes fail as they do in a
// folder without write permission, and the caller sees the failure.
TEST_F(UserStoreFile, AReadOnlyFileIsNotWritten)
{
    const QByteArray old = fileWithKey(kKey, QStringLiteral("\"A\"=dword:00000001\n"));
    writeRaw(old);
    ASSERT_EQ(::chmod(QFile::encodeName(storePath()).constData(), 0444), 0);

    UserStore store(storePath());
    EXPECT_EQ(store.OpenKey(kKey, false).ReadInteger(QStringLiteral("A")), 1);
    try {
        store.OpenKey(kKey, false).WriteInteger(QStringLiteral("A"), 2);
        ADD_FAILURE() << "the write went through";
    } catch (const StoreError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(storePath())) << e.what();
    }
    EXPECT_THROW(store.OpenKey(QStringLiteral("Software\\Other"), true), StoreError);
    EXPECT_EQ(readRaw(), old);
    EXPECT_EQ(modeOf(storePath()), 0444u);
    EXPECT_TRUE(filesBeside().isEmpty()) << filesBeside().join(u' ').toStdString();
}

TEST(UserStorePath, DefaultFollowsXdgConfigHome)
{
    const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", "/home/someone");
    qputenv("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(UserStore::DefaultPath(), QStringLiteral("/cfg/halverin/user.reg"));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(UserStore::DefaultPath(), QStringLiteral("/home/someone/.config/halverin/user.reg"));
    qputenv("XDG_CONFIG_HOME", "relative/cfg");
    EXPECT_EQ(UserStore::DefaultPath(), QStringLiteral("/home/someone/.config/halverin/user.reg"));
    qputenv("HOME", savedHome);
    if (savedXdg.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", savedXdg);
}
