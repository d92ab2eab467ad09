/*
 * Checks how the show's options are taken off a command line, laid over stored settings and
 * reported when a value is unusable. ReadCommandLine() is the common path: it builds an argv, lets
 * TakeShowOptions() remove what it knows, collects the remaining arguments and applies the options
 * to Stored(). The table tests give the expected settings as a change to that same Stored(), so a
 * setting touched by mistake fails the comparison too. The last test takes its arguments from the
 * XML description instead of a table, which keeps the description and the parser in step.
 */
#include "saver/ShowOptions.h"

#include "common/FileNameText.h"
#include "photos/PhotoFolders.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// A command line as main() gets it: "halverin" and the arguments, null at argv[argc].
struct CommandLine {
    explicit CommandLine(std::vector<std::string> arguments) : text(std::move(arguments))
    {
        // The name goes in before any pointer is taken: inserting moves the strings, and pointers
        // into them would dangle.
        text.insert(text.begin(), "halverin");
        for (std::string& argument : text)
            argv.push_back(argument.data());
        // The null is left out of argc, so argv holds argc + 1 entries.
        argv.push_back(nullptr);
        argc = int(text.size());
    }
    // The arguments left after argv[0].
    std::vector<std::string> rest() const { return {argv.begin() + 1, argv.begin() + argc}; }

    // Owns the characters that argv points into, so it must not change once argv is filled. A copy
    // of the struct would still point into the original's strings.
    std::vector<std::string> text;
    std::vector<char*> argv;
    // Lowered by TakeShowOptions() as it removes options, which is how rest() sees only what is
    // left.
    int argc;
};

// Stored settings that every option changes.
SaverSettings Stored()
{
    SaverSettings s;
    s.PhotoSource = kBuiltInPictures;
    s.PhotoFolders = QStringLiteral("/stored/one:/stored/two");
    s.PhotoSubfolders = true;
    s.PhotoFit = kFitFill;
    s.PhotoBackdrop = true;
    // Off while the other two switches are on, so "-captions", "-no-subfolders" and "-no-backdrop"
    // each make a visible difference.
    s.PhotoCaptions = false;
    s.WaitBetweenFrames = 10;
    return s;
}

struct Outcome {
    SaverSettings settings;
    std::vector<std::string> rest;
    ShowOptions options;
};

Outcome ReadCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line(arguments);
    // The rest stays empty here and is filled below, because it can be read only after
    // TakeShowOptions() has shortened the line.
    Outcome out{Stored(), {}, TakeShowOptions(line.argc, line.argv.data())};
    // Removing arguments must move the closing null down with them, as code that reads argv after
    // this may stop at it.
    EXPECT_EQ(line.argv[size_t(line.argc)], nullptr);
    out.rest = line.rest();
    ApplyShowOptions(out.options, out.settings);
    return out;
}

// The form a single folder has in the settings. Joining a list of one escapes a ":" in the name,
// which would otherwise read as the separator between two folders.
QString Folder(const char* path) { return JoinPhotoFolders({QString::fromUtf8(path)}); }

} // namespace

// Each option overrides its setting, wherever it stands among the others, and leaves the
// other arguments in their order for the run mode and the daemon's options.
TEST(ShowOptions, OverrideTheirSettingAndLeaveTheRest)
{
    using Change = std::function<void(SaverSettings&)>;
    // Each case gives the arguments, what must be left of them and the change to Stored(). Where
    // an option is repeated the last one wins, so "-captions" then "-no-captions" ends at the
    // stored false. Pauses are rounded and clamped: 2.6 becomes 3, -5 becomes 0 and 90 becomes the
    // maximum. The "-5" also shows that a leading dash does not stop a number from being a value.
    const struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> rest;
        Change change;
    } cases[] = {
        {{"-root"}, {"-root"}, [](SaverSettings&) {}},
        {{"-root", "-photo-folder", "/home/ann/Holiday"},
         {"-root"},
         [](SaverSettings& s) {
             // A folder given without a source also switches the source to the user's photographs,
             // since the stored built-in pictures would leave the folder unused.
             s.PhotoSource = kUserPhotographs;
             s.PhotoFolders = Folder("/home/ann/Holiday");
         }},
        {{"--photo-folder=/a:b\\c", "--root"},
         {"--root"},
         [](SaverSettings& s) {
             s.PhotoSource = kUserPhotographs;
             s.PhotoFolders = Folder("/a:b\\c"); // one folder, escaped as the store keeps it
         }},
        {{"-photo-source", "both", "-photo-folder", "/p"},
         {},
         [](SaverSettings& s) {
             // A source that is named wins over the one a folder implies. The next case has them
             // in the other order, so the result must not depend on which comes first.
             s.PhotoSource = kBothSources;
             s.PhotoFolders = Folder("/p");
         }},
        {{"-photo-folder", "/p", "-PHOTO-SOURCE", "Builtin"},
         {},
         [](SaverSettings& s) {
             // Option names and their words match in any case.
             s.PhotoSource = kBuiltInPictures;
             s.PhotoFolders = Folder("/p");
         }},
        {{"-photo-source", "photos"},
         {},
         [](SaverSettings& s) { s.PhotoSource = kUserPhotographs; }},
        {{"-fit", "whole"}, {}, [](SaverSettings& s) { s.PhotoFit = kFitWhole; }},
        {{"/s", "--FIT", "Stretch"}, {"/s"}, [](SaverSettings& s) { s.PhotoFit = kFitAsBuiltIn; }},
        {{"-fit=whole", "-fit", "fill"}, {}, [](SaverSettings& s) { s.PhotoFit = kFitFill; }},
        {{"-no-subfolders", "-captions", "--no-backdrop"},
         {},
         [](SaverSettings& s) {
             s.PhotoSubfolders = false;
             s.PhotoCaptions = true;
             s.PhotoBackdrop = false;
         }},
        {{"-captions", "-no-captions", "-subfolders", "-backdrop"}, {}, [](SaverSettings&) {}},
        {{"-pause", "3"}, {}, [](SaverSettings& s) { s.WaitBetweenFrames = 3; }},
        {{"-pause", "90"},
         {},
         [](SaverSettings& s) { s.WaitBetweenFrames = kMaxWaitBetweenFrames; }},
        {{"-pause", "-5"}, {}, [](SaverSettings& s) { s.WaitBetweenFrames = 0; }},
        {{"--pause=2.6"}, {}, [](SaverSettings& s) { s.WaitBetweenFrames = 3; }},
        {{"-pause", "99999999999999999999"},
         {},
         [](SaverSettings& s) { s.WaitBetweenFrames = kMaxWaitBetweenFrames; }},
        {{"-root", "-fit", "fill", "--window-id", "42", "-pause", "4", "-x"},
         {"-root", "--window-id", "42", "-x"},
         [](SaverSettings& s) { s.WaitBetweenFrames = 4; }},
        {{"/p", "123", "-unknown", "value"},
         {"/p", "123", "-unknown", "value"},
         [](SaverSettings&) {}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.arguments)
            line += a + ' ';
        SCOPED_TRACE(line);
        const Outcome out = ReadCommandLine(c.arguments);
        SaverSettings expected = Stored();
        c.change(expected);
        EXPECT_EQ(out.settings, expected);
        EXPECT_EQ(out.rest, c.rest);
        EXPECT_TRUE(out.options.problems.isEmpty())
            << out.options.problems.join(u'\n').toStdString();
        // True once anything was taken, even if no setting changed: "-root" alone leaves 1 of 1
        // and gives false, while the four switches that restate stored values leave 0 of 4 and
        // give true.
        EXPECT_EQ(out.options.given, c.rest.size() < c.arguments.size());
    }
}

// A value that cannot be used is taken out with its option and named in one line; that
// setting keeps its stored value, the others still count, and an option standing where a
// value should be stays an option.
TEST(ShowOptions, BadValuesAreNamedAndTheStoredSettingHolds)
{
    // Every case also has a good pause of 7, before or after the bad option, so one bad value must
    // not stop the others from counting. "nan" is refused although common number parsers accept
    // it, and an empty value after "=" counts as missing. In "-fit -root" the second word is left
    // in the rest, not used up as the value.
    const struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> rest;
        const char* named; // the start of the one problem line
    } cases[] = {
        {{"-root", "-fit", "sideways", "-pause", "7"}, {"-root"}, "-fit: \"sideways\""},
        {{"-pause", "soon", "-pause=7"}, {}, "-pause: \"soon\""},
        {{"-pause", "nan", "-pause", "7"}, {}, "-pause: \"nan\""},
        {{"--photo-source", "mine", "-pause", "7"}, {}, "--photo-source: \"mine\""},
        {{"-fit", "-root", "-pause", "7"}, {"-root"}, "-fit needs"},
        {{"-pause", "7", "--photo-folder="}, {}, "--photo-folder needs"},
        {{"-pause", "7", "-photo-folder", "--window-id", "9"},
         {"--window-id", "9"},
         "-photo-folder needs"},
        {{"-pause", "7", "-photo-folder"}, {}, "-photo-folder needs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        const Outcome out = ReadCommandLine(c.arguments);
        SaverSettings expected = Stored();
        // The stored pause is 10, so 7 can only come from the command line.
        expected.WaitBetweenFrames = 7;
        EXPECT_EQ(out.settings, expected);
        EXPECT_EQ(out.rest, c.rest);
        // Asserted, not just expected, because the lines below index the first problem.
        ASSERT_EQ(out.options.problems.size(), 1);
        EXPECT_TRUE(out.options.problems[0].startsWith(QString::fromUtf8(c.named)))
            << out.options.problems[0].toStdString();

        std::FILE* err = std::tmpfile();
        // The full program path goes in, but the report must start with its last part, "halverin".
        ReportShowOptionProblems(out.options, "/usr/libexec/xscreensaver/halverin", err);
        // A stream must be repositioned between writing and reading, and the text is read from its
        // start.
        std::rewind(err);
        char text[512] = {};
        // One byte less than the buffer is read, and the length is passed on below, so the
        // comparison covers exactly what was written.
        const size_t length = std::fread(text, 1, sizeof text - 1, err);
        std::fclose(err);
        EXPECT_EQ(std::string(text, length),
                  "halverin: " + out.options.problems[0].toStdString() + "\n");
    }
}

// A folder is kept byte for byte, made absolute from the current folder, "~" the home folder.
TEST(ShowOptions, FoldersAreKeptExactlyAndMadeAbsolute)
{
    const struct Case {
        // Raw bytes, as argv delivers them: "\xe9" followed by "t" is not valid UTF-8, so an
        // ordinary UTF-8 conversion would lose it. "~" means the home folder when alone or before
        // a slash; "~other/x" is a plain relative name.
        std::string given;
        QString folder;
    } cases[] = {
        {"/photos/\xe9t\xe9 2024", TextFromFileName("/photos/\xe9t\xe9 2024")},
        {"relative/dir", QDir::current().absoluteFilePath(QStringLiteral("relative/dir"))},
        {"./-dashed", QDir::current().absoluteFilePath(QStringLiteral("./-dashed"))},
        {"~/Pictures", QDir::homePath() + QStringLiteral("/Pictures")},
        {"~", QDir::homePath()},
        {"~other/x", QDir::current().absoluteFilePath(QStringLiteral("~other/x"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const Outcome out = ReadCommandLine({"-photo-folder", c.given});
        // Splitting undoes the escaping of the stored form, and the comparison with a list of one
        // shows that the name was not cut into several folders.
        EXPECT_EQ(SplitPhotoFolders(out.settings.PhotoFolders), QStringList{c.folder});
    }
    // Goes the whole way back to bytes, so the check does not rest on TextFromFileName() alone,
    // which the table above uses for its expected value.
    const Outcome bytes = ReadCommandLine({"-photo-folder", "/photos/\xe9t\xe9"});
    EXPECT_EQ(FileNameFromText(SplitPhotoFolders(bytes.settings.PhotoFolders).value(0)),
              QByteArray("/photos/\xe9t\xe9"));
}

// The daemon's settings window offers the options from the hack's XML description: every
// argument it can pass is one the show takes without a problem, each choice of a <select>
// besides one (the stored settings) passes an argument, and between them the choices reach
// every value of every option.
TEST(ShowOptions, TheDaemonsDescriptionOffersEveryOptionTheShowTakes)
{
    QFile file(QStringLiteral(HALVERIN_SOURCE_DIR "/data/halverin.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    std::vector<std::vector<std::string>> offered;
    // bareChoices counts the options without an argument in the current select and starts again at
    // each closing tag.
    int selects = 0, selectsWithOneStoredChoice = 0, bareChoices = 0;
    // Puts the value in place of "%" and cuts the result at spaces: "-pause %" with 3 gives
    // "-pause" and "3". The argument is taken by value because replace() changes it, and the value
    // must hold no space or it would become two words.
    const auto split = [](QString arg, const QString& value) {
        std::vector<std::string> words;
        for (const QString& word : arg.replace(u'%', value).split(u' ', Qt::SkipEmptyParts))
            words.push_back(word.toStdString());
        return words;
    };
    while (!xml.atEnd()) {
        // readNext() moves the reader on, and the checks below look at the same token. The count
        // is judged at the closing tag, when all choices of the select have been seen.
        if (xml.readNext() == QXmlStreamReader::EndElement && xml.name() == u"select") {
            ++selects;
            selectsWithOneStoredChoice += bareChoices == 1;
            bareChoices = 0;
        }
        if (!xml.isStartElement())
            continue;
        const auto attributes = xml.attributes();
        if (xml.name() == u"option" && !attributes.hasAttribute(QLatin1String("arg-set")))
            ++bareChoices;
        // These arguments are fixed texts, so they are split with an empty value.
        for (const char* name : {"arg-set", "arg-unset"})
            if (attributes.hasAttribute(QLatin1String(name)))
                offered.push_back(split(attributes.value(QLatin1String(name)).toString(), {}));
        // The command element's own argument is not a choice of the user and is left out.
        if (xml.name() == u"command" || !attributes.hasAttribute(QLatin1String("arg")))
            continue;
        const QString arg = attributes.value(QLatin1String("arg")).toString();
        // A number is tried at both ends of its range; the high end is what lets the last check
        // find the longest pause. Other elements with an argument get a folder path as their
        // value.
        if (xml.name() == u"number")
            for (const char* end : {"low", "high"})
                offered.push_back(split(arg, attributes.value(QLatin1String(end)).toString()));
        else
            offered.push_back(split(arg, QStringLiteral("/photos")));
    }
    // The loop also stops at malformed XML, so an error has to be ruled out before the counts mean
    // anything.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Without a select the next check would pass as 0 equal to 0.
    EXPECT_GT(selects, 0);
    EXPECT_EQ(selectsWithOneStoredChoice, selects);

    ShowOptions reached;
    // The sets gather the values seen over all offered arguments; the switches go in as 0 and 1.
    std::set<int> sources, fits, pauses, subfolders, captions, backdrops;
    for (const std::vector<std::string>& arguments : offered) {
        // "--root" is not a show option, so it must be the one argument left. Anything more means
        // the description offers a word the show does not take.
        std::vector<std::string> line = {"--root"};
        line.insert(line.end(), arguments.begin(), arguments.end());
        const Outcome out = ReadCommandLine(line);
        EXPECT_EQ(out.rest, std::vector<std::string>{"--root"}) << arguments.front();
        EXPECT_TRUE(out.options.problems.isEmpty()) << arguments.front();
        const ShowOptions& o = out.options;
        // An option that was not given holds no value, so a set grows only by what the arguments
        // themselves chose.
        if (o.photoSource)
            sources.insert(*o.photoSource);
        if (o.photoFit)
            fits.insert(*o.photoFit);
        if (o.waitBetweenFrames)
            pauses.insert(*o.waitBetweenFrames);
        if (o.photoSubfolders)
            subfolders.insert(*o.photoSubfolders);
        if (o.photoCaptions)
            captions.insert(*o.photoCaptions);
        if (o.photoBackdrop)
            backdrops.insert(*o.photoBackdrop);
        if (o.photoFolder)
            reached.photoFolder = o.photoFolder;
    }
    EXPECT_EQ(sources, (std::set<int>{kBuiltInPictures, kUserPhotographs, kBothSources}));
    EXPECT_EQ(fits, (std::set<int>{kFitWhole, kFitFill, kFitAsBuiltIn}));
    EXPECT_EQ(subfolders, (std::set<int>{0, 1}));
    EXPECT_EQ(captions, (std::set<int>{0, 1}));
    EXPECT_EQ(backdrops, (std::set<int>{0, 1}));
    EXPECT_TRUE(reached.photoFolder.has_value()) << "no folder is offered";
    // Must stop the test when it fails, as the next line reads the last element of the set, which
    // is its greatest.
    ASSERT_FALSE(pauses.empty()) << "no pause is offered";
    EXPECT_EQ(*pauses.rbegin(), kMaxWaitBetweenFrames) << "the pause reaches the store's longest";
}
