/*
 * Runs loading and saving of the settings record against a real store file in the fixture's
 * folder. A test puts raw text there or leaves the file out, loads through a UserStore, and
 * compares the record with defaults() plus the few fields it expects to differ. What reached the
 * disk is then checked separately: storedLines parses the file itself, without going through a
 * store. Hooks on the store count rewrites, record the order of writes or make one fail. Two small
 * tests at the start and the end need no store: the trailing separator of a path and the placement
 * rules for a screen size.
 */
#include "saver/Settings.h"
#include "common/Path.h"
#include "common/Trace.h"
#include "photos/PhotoFolders.h"
#include "platform/store/RegFile.h"
#include "platform/store/UserStore.h"
#include "tests/unit/UserStoreFixture.h"

#include <QDir>
#include <algorithm>
#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

// GoogleTest finds this by argument-dependent lookup when a comparison of two records fails, so it
// has to stay in the namespace of SaverSettings and outside the anonymous one below; otherwise a
// failure would show raw bytes instead of fields.
void PrintTo(const SaverSettings& s, std::ostream* os)
{
    *os << "{Random " << s.RandomImagePosition << ", Stretch " << s.StretchImagesToFit << ", Wait "
        << s.WaitBetweenFrames << ", Music " << s.PlayMusic << ", Dir \""
        << s.MusicDir.toStdString() << "\", Flag " << s.ShowFlag << ", Effects \""
        << s.TransEffects.toStdString() << "\", Pictures \"" << s.ShowPictures.toStdString()
        << "\", Photos " << s.PhotoSource << " \"" << s.PhotoFolders.toStdString() << "\" sub "
        << s.PhotoSubfolders << " fit " << s.PhotoFit << " backdrop " << s.PhotoBackdrop
        << " captions " << s.PhotoCaptions << " all monitors " << s.AllMonitors << "}";
}

namespace {

// Relative to the current user's root: storedLines and the write hook's check put
// HKEY_CURRENT_USER in front to get the full path.
const QString kKey = QStringLiteral("Software\\Quorvane\\Halverin - QV");
// The values of the settings key a complete record has.
constexpr int kStoredValues = 15;

// The record that loading from an empty store must give. Tests take a copy and change only the
// fields they are about, so a default changed in the loading code fails many of them at once.
SaverSettings defaults()
{
    SaverSettings s;
    s.RandomImagePosition = false;
    s.StretchImagesToFit = true;
    s.WaitBetweenFrames = 5;
    s.PlayMusic = true;
    // In memory the folder ends in a slash; the first start stores it without one. The two forms
    // differ on purpose throughout these tests.
    s.MusicDir = DefaultMusicDir() + u'/';
    s.ShowFlag = false;
    s.TransEffects = QString(30, u'1');
    s.ShowPictures = QString(20, u'1');
    s.PhotoSource = kBuiltInPictures;
    s.PhotoFolders = JoinPhotoFolders({DefaultPhotoFolder()});
    s.PhotoSubfolders = true;
    s.PhotoFit = kFitWhole;
    s.PhotoBackdrop = true;
    s.PhotoCaptions = false;
    s.AllMonitors = false;
    return s;
}

// The value lines of the settings key, in file order, as the store would write them.
QStringList storedLines(const QString& path)
{
    // A file that can't be opened gives an empty list, as does one without the key, so the
    // caller's comparison of lines or of their count fails instead of the helper.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const ParsedRegFile parsed = ParseRegFile(f.readAll());
    const RegKey* key = parsed.document.findKey(QStringLiteral("HKEY_CURRENT_USER\\") + kKey);
    if (!key)
        return {};
    // The key's values are copied into a document of their own and formatted again. Other keys,
    // comments and entries that are not values drop out, and the rest comes back in one uniform
    // spelling that can be compared as text.
    RegDocument single;
    for (const RegEntry& entry : key->entries())
        if (entry.isValue)
            single.setValue(key->path(), entry.value);
    // Blank lines are dropped before the first two lines are cut, so the cut takes just the header
    // and the section line: a complete record formats to 17 lines and leaves 15.
    QStringList lines = QString::fromUtf8(FormatRegFile(single)).split(u'\n', Qt::SkipEmptyParts);
    return lines.mid(2); // header and section line
}

// Collects the trace texts sent while it lives. The observer holds a pointer to this object, so
// the destructor must remove it before texts goes away. It installs an empty observer and not the
// previous one, so recorders can't be nested.
class TraceRecorder {
public:
    TraceRecorder()
    {
        SetTraceObserver([this](const QString& text) { texts.append(text); });
    }
    ~TraceRecorder() { SetTraceObserver({}); }
    QStringList texts;
};

class Settings : public UserStoreFixture {
protected:
    // Goes through a store object of its own, apart from any store the test still holds, so a load
    // after a save has to find the values in the file.
    SaverSettings load()
    {
        UserStore store(storePath());
        SaverSettings s;
        LoadSettings(s, store);
        return s;
    }
};

} // namespace

// An empty path becomes the root, and a path that already ends in a slash is left alone. A
// backslash does not count as a separator, so one ending in it still gets a slash.
TEST(PathHelper, AddTrailingSeparator)
{
    EXPECT_EQ(AddTrailingSeparator(QString()), QStringLiteral("/"));
    EXPECT_EQ(AddTrailingSeparator(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(AddTrailingSeparator(QStringLiteral("/home/a")), QStringLiteral("/home/a/"));
    EXPECT_EQ(AddTrailingSeparator(QStringLiteral("/home/a/")), QStringLiteral("/home/a/"));
    EXPECT_EQ(AddTrailingSeparator(QStringLiteral("c:\\")), QStringLiteral("c:\\/"));
}

// With no file at all, one load must both return the defaults and write them. The order compared
// here is that of loading, which differs from the order SaveSettings uses.
TEST_F(Settings, FirstStartWritesEveryDefaultInLoadOrder)
{
    TraceRecorder trace;
    EXPECT_EQ(load(), defaults());
    // Comparing whole lists fixes names, types, order and number together: a new setting has to be
    // added here, in defaults() and in kStoredValues.
    EXPECT_EQ(storedLines(storePath()),
              (QStringList{
                  QStringLiteral("\"RandomImagePosition\"=dword:00000000"),
                  QStringLiteral("\"StretchImagesToFit\"=dword:00000001"),
                  QStringLiteral("\"WaitBetweenFrames\"=dword:00000005"),
                  QStringLiteral("\"PlayMusic\"=dword:00000001"),
                  QStringLiteral("\"MusicDir\"=\"%1\"").arg(DefaultMusicDir()),
                  QStringLiteral("\"ShowFlag\"=dword:00000000"),
                  QStringLiteral("\"TransEffects\"=\"%1\"").arg(QString(30, u'1')),
                  QStringLiteral("\"ShowPictures\"=\"%1\"").arg(QString(20, u'1')),
                  QStringLiteral("\"PhotoSource\"=dword:00000000"),
                  QStringLiteral("\"PhotoFolders\"=\"%1\"").arg(JoinPhotoFolders({DefaultPhotoFolder()})),
                  QStringLiteral("\"PhotoSubfolders\"=dword:00000001"),
                  QStringLiteral("\"PhotoFit\"=dword:00000000"),
                  QStringLiteral("\"PhotoBackdrop\"=dword:00000001"),
                  QStringLiteral("\"PhotoCaptions\"=dword:00000000"),
                  QStringLiteral("\"AllMonitors\"=dword:00000000"),
              }));
    // The first text is the music folder as read, here empty; the second reports that it was
    // blank. Cases below that store a folder see just that folder's text.
    EXPECT_EQ(trace.texts, (QStringList{QString(), QStringLiteral("MusicDir = blank??")}));
    EXPECT_TRUE(DefaultMusicDir().startsWith(QDir::homePath() + u'/'));

    // The second start finds a complete set and writes nothing.
    const QByteArray before = readRaw();
    // The bytes of the whole file are compared, so even a rewrite that changed nothing but
    // formatting would fail.
    EXPECT_EQ(load(), defaults());
    EXPECT_EQ(readRaw(), before);
}

// Each case stores some values; the record after loading and the values stored afterwards
// (only the listed ones are checked) must match.
TEST_F(Settings, LoadRepairsAndLimits)
{
    const QString home = DefaultMusicDir();
    // An empty expect means the record must equal the defaults, and an empty storedAfter names no
    // line to look for. The number of values and the traces are checked in either case.
    struct Case {
        const char* name;
        QString stored;
        std::function<void(SaverSettings&)> expect; // applied to the defaults
        QStringList storedAfter;                    // lines that must be in the key afterwards
        QStringList traces;
    };
    // Most cases store no music folder, so loading fills in the default and leaves these two
    // traces, whatever else the case is about.
    const QStringList blankTrace{QString(), QStringLiteral("MusicDir = blank??")};
    // Two kinds of repair must be told apart. Some change only the record: a wait of 0x1f4, which
    // is 500, loads as 60, and fffffffd, read as the signed number -3, loads as 0, while the file
    // keeps both. Others are written back: a value of the wrong type, a number wider than 32 bits,
    // or a photo source of 3, just past the highest choice, is replaced in the file by its
    // default.
    const Case cases[] = {
        {"random wins over stretch in memory only",
         "\"RandomImagePosition\"=dword:00000001\n\"StretchImagesToFit\"=dword:00000001\n",
         [](SaverSettings& s) {
             // Both switches are stored as on, but the record can't have both: stretching is
             // turned off in memory and its stored 1 stays.
             s.RandomImagePosition = true;
             s.StretchImagesToFit = false;
         },
         {"\"RandomImagePosition\"=dword:00000001", "\"StretchImagesToFit\"=dword:00000001"},
         blankTrace},
        {"stretch off stays off",
         "\"StretchImagesToFit\"=dword:00000000\n",
         [](SaverSettings& s) { s.StretchImagesToFit = false; },
         {},
         blankTrace},
        {"wait above 60 loads as 60, store unchanged",
         "\"WaitBetweenFrames\"=dword:000001f4\n",
         [](SaverSettings& s) { s.WaitBetweenFrames = 60; },
         {"\"WaitBetweenFrames\"=dword:000001f4"},
         blankTrace},
        {"wait below 0 loads as 0",
         "\"WaitBetweenFrames\"=dword:fffffffd\n",
         [](SaverSettings& s) { s.WaitBetweenFrames = 0; },
         {"\"WaitBetweenFrames\"=dword:fffffffd"},
         blankTrace},
        {"wait 1 passes",
         "\"WaitBetweenFrames\"=dword:00000001\n",
         [](SaverSettings& s) { s.WaitBetweenFrames = 1; },
         {},
         blankTrace},
        {"wait 60 passes",
         "\"WaitBetweenFrames\"=dword:0000003c\n",
         [](SaverSettings& s) { s.WaitBetweenFrames = 60; },
         {},
         blankTrace},
        {"wait as a string is overwritten with 5",
         "\"WaitBetweenFrames\"=\"30\"\n",
         {},
         {"\"WaitBetweenFrames\"=dword:00000005"},
         blankTrace},
        {"wait wider than 32 bits is overwritten with 5",
         "\"WaitBetweenFrames\"=dword:100000000\n",
         {},
         {"\"WaitBetweenFrames\"=dword:00000005"},
         blankTrace},
        {"any non-zero boolean reads as on",
         "\"ShowFlag\"=dword:00000007\n\"PlayMusic\"=dword:00000000\n",
         [](SaverSettings& s) {
             // 7 loads as true yet stays 7 in the file; a load does not normalise it, only a later
             // save does.
             s.ShowFlag = true;
             s.PlayMusic = false;
         },
         {"\"ShowFlag\"=dword:00000007"},
         blankTrace},
        {"every integer of the wrong type gets its default",
         "\"RandomImagePosition\"=\"1\"\n\"StretchImagesToFit\"=hex:01\n\"PlayMusic\"="
         "\"\"\n\"ShowFlag\"=hex(2):31,00,00,00\n",
         {},
         {"\"RandomImagePosition\"=dword:00000000", "\"StretchImagesToFit\"=dword:00000001",
          "\"PlayMusic\"=dword:00000001", "\"ShowFlag\"=dword:00000000"},
         blankTrace},
        {"music folder of the wrong type becomes the root",
         "\"MusicDir\"=dword:00000001\n",
         [](SaverSettings& s) { s.MusicDir = QStringLiteral("/"); },
         {"\"MusicDir\"=\"/\""},
         {}},
        {"empty music folder becomes the default",
         "\"MusicDir\"=\"\"\n",
         {},
         {QStringLiteral("\"MusicDir\"=\"%1\"").arg(home)},
         blankTrace},
        {"music folder gets its separator in memory only",
         "\"MusicDir\"=\"/data/midi\"\n",
         [](SaverSettings& s) { s.MusicDir = QStringLiteral("/data/midi/"); },
         {"\"MusicDir\"=\"/data/midi\""},
         {QStringLiteral("/data/midi")}},
        {"music folder with its separator is kept",
         "\"MusicDir\"=\"/data/midi/\"\n",
         [](SaverSettings& s) { s.MusicDir = QStringLiteral("/data/midi/"); },
         {},
         {QStringLiteral("/data/midi/")}},
        {"expandable music folder is used unexpanded",
         "\"MusicDir\"=hex(2):24,00,48,00,4f,00,4d,00,45,00,2f,00,6d,00,00,00\n",
         [](SaverSettings& s) { s.MusicDir = QStringLiteral("$HOME/m/"); },
         {},
         {QStringLiteral("$HOME/m")}},
        {"empty effect list gets thirty ones",
         "\"TransEffects\"=\"\"\n",
         {},
         {QStringLiteral("\"TransEffects\"=\"%1\"").arg(QString(30, u'1'))},
         blankTrace},
        {"effect list of the wrong type gets thirty ones",
         "\"TransEffects\"=dword:00000000\n",
         {},
         {QStringLiteral("\"TransEffects\"=\"%1\"").arg(QString(30, u'1'))},
         blankTrace},
        {"short effect and picture lists are used as stored",
         "\"TransEffects\"=\"101\"\n\"ShowPictures\"=\"0x\"\n",
         [](SaverSettings& s) {
             // Lists that are short or hold odd characters are neither padded nor checked: three
             // and two characters load as they stand. Only an empty effect list or a value of the
             // wrong type brings the default.
             s.TransEffects = QStringLiteral("101");
             s.ShowPictures = QStringLiteral("0x");
         },
         {"\"TransEffects\"=\"101\"", "\"ShowPictures\"=\"0x\""},
         blankTrace},
        {"picture list of the wrong type gets twenty ones",
         "\"ShowPictures\"=hex:31\n",
         {},
         {QStringLiteral("\"ShowPictures\"=\"%1\"").arg(QString(20, u'1'))},
         blankTrace},
        {"photo source and fit out of range get their defaults, written back",
         "\"PhotoSource\"=dword:00000003\n\"PhotoFit\"=dword:ffffffff\n",
         {},
         {"\"PhotoSource\"=dword:00000000", "\"PhotoFit\"=dword:00000000"},
         blankTrace},
        {"photo choices in range load as stored",
         "\"PhotoSource\"=dword:00000002\n\"PhotoFit\"=dword:00000002\n"
         "\"PhotoFolders\"=\"/a\\\\:b:/c d\"\n\"PhotoSubfolders\"=dword:00000000\n"
         "\"PhotoBackdrop\"=dword:00000000\n\"PhotoCaptions\"=dword:00000005\n"
         "\"AllMonitors\"=dword:00000002\n",
         [](SaverSettings& s) {
             // 2 is the highest value accepted for both the source and the fit. The file doubles
             // the backslash in the folder list, and the loaded string has a single one and is
             // kept joined, not split into folders.
             s.PhotoSource = kBothSources;
             s.PhotoFit = kFitAsBuiltIn;
             s.PhotoFolders = QStringLiteral("/a\\:b:/c d");
             s.PhotoSubfolders = false;
             s.PhotoBackdrop = false;
             s.PhotoCaptions = true;
             s.AllMonitors = true;
         },
         {"\"PhotoCaptions\"=dword:00000005", "\"AllMonitors\"=dword:00000002"},
         blankTrace},
        {"photo folders of the wrong type or empty get the Pictures folder",
         "\"PhotoFolders\"=dword:00000001\n",
         {},
         {QStringLiteral("\"PhotoFolders\"=\"%1\"").arg(JoinPhotoFolders({DefaultPhotoFolder()}))},
         blankTrace},
        {"names are found whatever their case",
         "\"waitbetweenframes\"=dword:00000009\n",
         [](SaverSettings& s) { s.WaitBetweenFrames = 9; },
         {"\"waitbetweenframes\"=dword:00000009"},
         blankTrace},
    };
    // The cases share one fixture, so the folder is removed before each one; otherwise a file left
    // beside the store by an earlier case could affect the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        writeRaw(fileWithKey(kKey, c.stored));
        // Made anew for each case, so its list starts empty and holds the texts of this load
        // alone.
        TraceRecorder trace;

        SaverSettings expected = defaults();
        // Calling an empty std::function throws, so cases that expect plain defaults have to skip
        // this.
        if (c.expect)
            c.expect(expected);
        EXPECT_EQ(load(), expected);
        const QStringList after = storedLines(storePath());
        for (const QString& line : c.storedAfter)
            EXPECT_TRUE(after.contains(line)) << line.toStdString() << " not in\n"
                                              << after.join(u'\n').toStdString();
        // The count also catches duplicates: if the lower-case waitbetweenframes were not
        // recognised, loading would add WaitBetweenFrames beside it and the key would hold 16
        // values.
        EXPECT_EQ(after.size(), kStoredValues) << after.join(u'\n').toStdString();
        EXPECT_EQ(trace.texts, c.traces);
    }
}

// Hand-made slips cost only their own lines: the other values load as stored, the
// password switch stays on, the slip stays in the file, nothing is reset or moved aside.
TEST_F(Settings, ASlipByHandCostsOnlyItsOwnLine)
{
    // The slip is the bare 10, with neither a type nor quotes, on the fourth line of the text,
    // which is the number the report must name. The lines ending in a comment are valid and must
    // load.
    const QByteArray original = "REGEDIT4\n\n[HKEY_CURRENT_USER\\" + kKey.toUtf8() +
                                "]\n"
                                "\"WaitBetweenFrames\"=10\n"
                                "\"ShowFlag\"=dword:00000001 ; wave it\n"
                                "\"PlayMusic\"=dword:00000000\n"
                                "\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
                                "\"ScreenSaveUsePassword\"=dword:00000001 ; keep it locked\n";
    writeRaw(original);
    // Capturing has to start before the load, which does the reporting, and end before the checks,
    // so that their own output is not swallowed.
    testing::internal::CaptureStderr();
    // The wait keeps its default of 5: the unreadable 10 is treated as missing, not guessed at.
    SaverSettings expected = defaults();
    expected.ShowFlag = true;
    expected.PlayMusic = false;
    EXPECT_EQ(load(), expected);
    const std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_NE(reports.find("line 4:"), std::string::npos) << reports;

    // Afterwards the text holds the name twice, once in the slip and once in the line the load
    // added. Only the added one counts as a value, which is why the raw text and the parsed lines
    // are both looked at.
    const QString text = QString::fromUtf8(readRaw());
    EXPECT_TRUE(text.contains(QStringLiteral("\"WaitBetweenFrames\"=10\n"))) << text.toStdString();
    EXPECT_TRUE(
        storedLines(storePath()).contains(QStringLiteral("\"WaitBetweenFrames\"=dword:00000005")));
    // Adding the missing values rewrote the file, so a value under a different key has to be read
    // again to show that it came through.
    UserStore store(storePath());
    EXPECT_EQ(store.OpenKey(QStringLiteral("Control Panel\\Desktop"), false)
                  .ReadInteger(QStringLiteral("ScreenSaveUsePassword")),
              1);
    EXPECT_TRUE(filesBeside().isEmpty()) << filesBeside().join(u' ').toStdString();
}

TEST_F(Settings, FileWithNothingReadableLoadsDefaultsAndSurvivesBeside)
{
    // The length is given because the data contains zero bytes; without it the array would end
    // after the first eight.
    const QByteArray original("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    writeRaw(original);
    EXPECT_EQ(load(), defaults());
    EXPECT_EQ(storedLines(storePath()).size(), kStoredValues);
    // Unlike a file with a single bad line, one with nothing readable is replaced by a full set of
    // defaults, and its old content must survive byte for byte as the one other file in the
    // folder.
    const QStringList beside = filesBeside();
    ASSERT_EQ(beside.size(), 1) << beside.join(u' ').toStdString();
    QFile copy(folder() + u'/' + beside.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original);
}

TEST_F(Settings, UnwritableStoreStillLoadsDefaults)
{
    // A regular file where the folder should be makes every attempt to create or write the store
    // fail, even for root, whom permission bits would not stop. Loading must swallow that failure.
    QFile blocker(folder()); // the store's folder is a regular file
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(load(), defaults());
}

TEST_F(Settings, SaveWritesEveryValueInOrderAndLoadsBack)
{
    // Each field differs from its default, so one that is forgotten in saving or in loading shows
    // up when the record is read back. Random is on and stretching off, a pair that loading leaves
    // as it is.
    SaverSettings s;
    s.RandomImagePosition = true;
    s.StretchImagesToFit = false;
    s.WaitBetweenFrames = 12;
    s.PlayMusic = false;
    s.MusicDir = QStringLiteral("/srv/midi/");
    s.ShowFlag = true;
    s.TransEffects = QString(15, u'1') + QString(15, u'0');
    s.ShowPictures = QStringLiteral("10101010101010101010");
    s.PhotoSource = kUserPhotographs;
    // The colon inside the first folder's name is also what separates folders, so the joined form
    // must keep the two apart through the round trip.
    s.PhotoFolders = JoinPhotoFolders({QStringLiteral("/srv/a:b"), QStringLiteral("/srv/c")});
    s.PhotoSubfolders = false;
    s.PhotoFit = kFitFill;
    s.PhotoBackdrop = false;
    s.PhotoCaptions = true;
    s.AllMonitors = true;

    UserStore store(storePath());
    QStringList written;
    // Called with the full key path and the name for each value written. The second hook, for
    // rewrites of the file, is left empty here.
    store.SetHooks({[&](const QString& key, const QString& name) {
                        EXPECT_EQ(key, QStringLiteral("HKEY_CURRENT_USER\\") + kKey);
                        written.append(name);
                    },
                    {}});
    SaveSettings(s, store);
    // This order matters beyond this test: the one with the failing write relies on the flag being
    // fourth.
    EXPECT_EQ(written,
              (QStringList{"WaitBetweenFrames", "StretchImagesToFit", "RandomImagePosition",
                           "ShowFlag", "TransEffects", "PlayMusic", "MusicDir", "ShowPictures",
                           "PhotoSource", "PhotoFolders", "PhotoSubfolders", "PhotoFit",
                           "PhotoBackdrop", "PhotoCaptions", "AllMonitors"}));
    EXPECT_EQ(load(), s);
    EXPECT_TRUE(storedLines(storePath()).contains(QStringLiteral("\"MusicDir\"=\"/srv/midi/\"")));
}

TEST_F(Settings, SavedBooleansAreZeroOrOne)
{
    // Both values are non-zero and load as true, so saving must write 1 for each and not carry the
    // stored numbers through.
    writeRaw(fileWithKey(
        kKey, QStringLiteral("\"ShowFlag\"=dword:00000007\n\"PlayMusic\"=dword:ffffffff\n")));
    UserStore store(storePath());
    SaverSettings s;
    LoadSettings(s, store);
    SaveSettings(s, store);
    const QStringList after = storedLines(storePath());
    EXPECT_TRUE(after.contains(QStringLiteral("\"ShowFlag\"=dword:00000001")));
    EXPECT_TRUE(after.contains(QStringLiteral("\"PlayMusic\"=dword:00000001")));
}

TEST_F(Settings, SaveFailureReachesCallerAndKeepsEarlierValues)
{
    SaverSettings s = defaults();
    s.WaitBetweenFrames = 33;
    s.StretchImagesToFit = false;
    s.ShowFlag = true;

    UserStore store(storePath());
    // Throwing from the hook stands in for a write that fails. The flag is the fourth value saved,
    // so three come before it.
    store.SetHooks({[](const QString&, const QString& name) {
                        if (name == QStringLiteral("ShowFlag"))
                            throw StoreError("disk full");
                    },
                    {}});
    // The error must reach the caller, and although a save normally ends in a single rewrite, the
    // three values set before the failure must still get to the file. 33 is stored as hexadecimal
    // 21, and nothing after the flag is written.
    EXPECT_THROW(SaveSettings(s, store), StoreError);
    EXPECT_EQ(storedLines(storePath()), (QStringList{"\"WaitBetweenFrames\"=dword:00000021",
                                                     "\"StretchImagesToFit\"=dword:00000000",
                                                     "\"RandomImagePosition\"=dword:00000000"}));
}

// Loading writes every repaired default back, and OK saves the whole record, each in one
// rewrite of the file: a large file makes every rewrite cost.
TEST_F(Settings, TheRecordIsWrittenInOneRewrite)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> stored; // nullopt: no file
        bool save;                        // SaveSettings after loading
        int rewrites;                     // by the load, and then by the save
    };
    // Nothing here needs writing back: the music folder lacks its slash and both lists are short,
    // but those are accepted as stored, so loading must leave the file alone.
    const QByteArray complete =
        fileWithKey(kKey, QStringLiteral("\"RandomImagePosition\"=dword:00000000\n"
                                         "\"StretchImagesToFit\"=dword:00000001\n"
                                         "\"WaitBetweenFrames\"=dword:00000005\n"
                                         "\"PlayMusic\"=dword:00000001\n"
                                         "\"MusicDir\"=\"/srv/midi\"\n"
                                         "\"ShowFlag\"=dword:00000000\n"
                                         "\"TransEffects\"=\"101\"\n"
                                         "\"ShowPictures\"=\"01\"\n"
                                         "\"PhotoSource\"=dword:00000000\n"
                                         "\"PhotoFolders\"=\"/srv/photos\"\n"
                                         "\"PhotoSubfolders\"=dword:00000001\n"
                                         "\"PhotoFit\"=dword:00000000\n"
                                         "\"PhotoBackdrop\"=dword:00000001\n"
                                         "\"PhotoCaptions\"=dword:00000000\n"
                                         "\"AllMonitors\"=dword:00000000\n"));
    // The last case gives 2 because the load first writes all fifteen defaults in one rewrite and
    // the save adds another. A rewrite for each value would give far higher counts.
    const Case cases[] = {
        {"first start", std::nullopt, false, 1},
        {"some values missing or of the wrong type",
         fileWithKey(kKey, QStringLiteral("\"WaitBetweenFrames\"=\"7\"\n\"ShowFlag\"=dword:1\n")),
         false, 1},
        {"complete", complete, false, 0},
        {"OK on a complete file", complete, true, 1},
        {"OK on a file without the key",
         fileWithKey(QStringLiteral("Software\\Other"), QStringLiteral("\"X\"=dword:00000001\n")),
         true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        if (c.stored)
            writeRaw(*c.stored);
        UserStore store(storePath());
        int rewrites = 0;
        // Set before loading, so the count covers the load as well as the save.
        store.SetHooks({{}, [&](const QString&) { ++rewrites; }});
        SaverSettings s;
        LoadSettings(s, store);
        if (c.save) {
            // Differs from the 5 that was loaded, so the save has a real change to write and the
            // reload below can show that it arrived.
            s.WaitBetweenFrames = 17;
            SaveSettings(s, store);
        }
        EXPECT_EQ(rewrites, c.rewrites);
        EXPECT_EQ(storedLines(storePath()).size(), kStoredValues)
            << storedLines(storePath()).join(u'\n').toStdString();
        // Uses another store without hooks, and comes after the count was checked, so it can't
        // disturb it.
        SaverSettings reloaded = load();
        EXPECT_EQ(reloaded, s);
    }
}

// Starting the show and pressing OK with the settings file linked to something that is not
// a settings file: the defaults are used, the thing is left as it is, standard error says
// so once, and OK reports why nothing was saved.
TEST_F(Settings, ALinkToAFifoIsNeverWritten)
{
    // The pipe lies outside the store's folder, with only a link inside it. Opening a pipe for
    // reading normally waits for a writer, so a load that simply opened the link would hang this
    // test.
    const QString fifo = dir_.path() + QStringLiteral("/fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(folder()));
    ASSERT_EQ(
        ::symlink(QFile::encodeName(fifo).constData(), QFile::encodeName(storePath()).constData()),
        0);
    // One capture spans both the load and the save, so the single line counted below is the total
    // for the two.
    testing::internal::CaptureStderr();
    UserStore store(storePath());
    SaverSettings s;
    LoadSettings(s, store);
    EXPECT_EQ(s, defaults());
    // Caught by hand instead of with EXPECT_THROW because the message matters too: it must name
    // the target of the link.
    try {
        SaveSettings(s, store);
        ADD_FAILURE() << "the settings were saved";
    } catch (const StoreError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(fifo)) << e.what();
    }
    const std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(reports.begin(), reports.end(), '\n'), 1) << reports;
    // lstat does not follow links, so this looks at the entry itself and would notice a regular
    // file put in the pipe's place.
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(QFile::symLinkTarget(storePath()), fifo);
    // QDir::System is needed for the pipe to be listed at all. The exact list also shows that no
    // temporary or rescued file was left next to it.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"fifo", "halverin"}));
    EXPECT_TRUE(filesBeside().isEmpty()) << filesBeside().join(u' ').toStdString();
}

// The counterpart of the load with the same blocked folder: loading falls back to defaults
// silently, but a save that can't be stored must tell its caller.
TEST_F(Settings, SaveIntoUnwritableFolderThrows)
{
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    UserStore store(storePath());
    EXPECT_THROW(SaveSettings(defaults(), store), StoreError);
}

// Two rules act in turn: a screen narrower or lower than the picture turns stretching on, and
// stretching turns random placement off. This is the reverse of loading, where random placement
// wins over stretching.
TEST(ScreenPlacementRules, PlacementOnTheScreen)
{
    struct Case {
        const char* name;
        int width, height;
        bool random, stretch;
        bool randomAfter, stretchAfter;
    };
    // The picture is 1024 by 768. At 1000 by 800 only the width is too small, at 1280 by 700 only
    // the height, and either is enough to force stretching. At exactly 1024 by 768 nothing is too
    // small, so random placement stays although there is no room to move.
    const Case cases[] = {
        {"800x600 forces stretching", 800, 600, true, false, false, true},
        {"narrower only", 1000, 800, false, false, false, true},
        {"lower only", 1280, 700, true, false, false, true},
        {"exactly the picture size keeps random", 1024, 768, true, false, true, false},
        {"stretching rules out random", 1920, 1080, true, true, false, true},
        {"large screen keeps the choice", 1920, 1080, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaverSettings settings;
        settings.RandomImagePosition = c.random;
        settings.StretchImagesToFit = c.stretch;
        ApplyScreenPlacementRules(settings, c.width, c.height, 1024, 768);
        EXPECT_EQ(settings.RandomImagePosition, c.randomAfter);
        EXPECT_EQ(settings.StretchImagesToFit, c.stretchAfter);
    }
}
