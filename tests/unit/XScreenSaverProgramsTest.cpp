/*
 * Runs AddHackToPrograms on preference texts held in memory and compares the text and flags it
 * returns with expected values. Two tests walk tables: one for edits that add an entry, one for
 * texts where the hack is found already and the text must come back unchanged. The third feeds the
 * result of a first call into a second one, tying the writing and reading halves together, and
 * also checks the quoting done by HackCommand. The constants at the top are shared building
 * blocks, so changing a tab or backslash in one shifts the expected bytes of several cases.
 */
#include "saver/XScreenSaverPrograms.h"

#include <QList>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// The fields are label, program and arguments. This program is a bare name, while kBuildTree has a
// full path whose last part is not the hack's name, so the two exercise different ways of
// recognising an entry.
const DaemonHack kInstalled{"Halverin", "halverin", "-root"};
const DaemonHack kBuildTree{"Halverin", "/home/ann/src/build/saver", "-root"};

// The entry the daemon's settings tool would write for a labelled hack, without its ending.
QByteArray Entry(const QByteArray& command)
{
    // The ending here is the two characters backslash and n, the separator between entries inside
    // the value, not a line break. Each expectation adds the real line ending itself: a backslash
    // and a newline where the value continues, a bare newline where it stops.
    return "\t\t    \"Halverin\" \t" + command + "\t\t\t    \\n";
}
const QByteArray kEntry = Entry("halverin -root");

// The app-defaults file in small: comments, other resources, the list (its last entry without
// a trailing backslash), more resources after it.
const QByteArray kDefaults = "! programs: in a comment is no list\n"
                             "*mode:\t\trandom\n"
                             "*programs:\t\t\t\t      \\\n"
                             "\t\t\t\tmaze --root\t\t\t    \\n\\\n"
                             "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\n"
                             "\n"
                             "*hacks.maze.name: Maze\n";
// That list as the settings tool writes it into ~/.xscreensaver.
const QByteArray kDefaultList = "programs:\t\t\t\t      \\\n"
                                "\t\t\t\tmaze --root\t\t\t    \\n\\\n"
                                "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n";
// The list header expected when the defaults offer no list. Its run of tabs is longer than the one
// in kDefaultList, and the comparison is byte for byte.
const QByteArray kMinimalList = "programs:\t\t\t\t\t\t\t\t      \\\n";

// A file as the settings tool writes it: settings, the list ending in a backslash and an empty
// line, more settings.
const QByteArray kWrittenHead = "# XScreenSaver Preferences File\n"
                                "timeout:\t0:11:00\n"
                                "mode:\t\tone\n"
                                "selected:\t1\n"
                                "\n"
                                "programs:\t\t\t\t      \\\n"
                                "\t\t\t\tmaze --root\t\t\t    \\n\\\n"
                                "-\t\t\t\txmatrix --root\t\t\t    \\n\\\n";
// The first newline here is the empty line that ends the value, because kWrittenHead stops right
// after a continuation backslash. A new entry therefore belongs between head and tail and needs a
// backslash of its own to lead into that empty line.
const QByteArray kWrittenTail = "\n"
                                "\n"
                                "pointerHysteresis:  10\n";

struct EditCase {
    const char* name;
    // No value means that the file does not exist, which differs from a file without a list: the
    // first expects Created, the second AddedList.
    std::optional<QByteArray> file;
    std::optional<QByteArray> defaults;
    DaemonHack hack;
    ProgramsChange change;
    QByteArray expected; // the whole new text; for a created file, what follows its comments
    // True where the expected list was taken over from the defaults. The test compares it only for
    // Created and AddedList, so it has no effect in an Added case.
    bool listFromDefaults = false;
};

// Two rules explain most expectations. A missing separator goes at the start of the new line, so
// the old last line gains nothing but a backslash: "maze -root" becomes "maze -root\", and the
// next line opens with \n before the entry. A line continues only if it ends in an odd number of
// backslashes: "C:\\" has two and ends the list, and the added third one makes it continue.
const std::vector<EditCase> kEditCases = {
    {"no file: the defaults' list in the settings tool's form, then the entry", std::nullopt,
     kDefaults, kInstalled, ProgramsChange::Created, kDefaultList + kEntry + "\\\n\n", true},
    {"no file, no defaults: a list of the entry alone", std::nullopt, std::nullopt, kInstalled,
     ProgramsChange::Created, kMinimalList + kEntry + "\\\n\n"},
    {"no file, defaults without a list", std::nullopt, QByteArray("*mode: random\n"), kInstalled,
     ProgramsChange::Created, kMinimalList + kEntry + "\\\n\n"},
    {"the settings tool's file: a line of its own before the empty line",
     kWrittenHead + kWrittenTail, kDefaults, kInstalled, ProgramsChange::Added,
     kWrittenHead + kEntry + "\\\n" + kWrittenTail},
    {"a hand-written list whose last line ends it: that line gets the backslash",
     QByteArray("lock: False\nprograms: \"Maze\" maze -root \\n\\\n  qix -root \\n\nfade: False\n"),
     kDefaults, kInstalled, ProgramsChange::Added,
     "lock: False\nprograms: \"Maze\" maze -root \\n\\\n  qix -root \\n\\\n" + kEntry +
         "\nfade: False\n"},
    {"a last entry without its \\n escape gets one in front of the new entry",
     QByteArray("programs: maze -root\n"), kDefaults, kInstalled, ProgramsChange::Added,
     "programs: maze -root\\\n\\n" + kEntry + "\n"},
    {"a last entry without \\n, its line continued", QByteArray("programs: maze -root \\\n\n"),
     kDefaults, kInstalled, ProgramsChange::Added,
     "programs: maze -root \\\n\\n" + kEntry + "\\\n\n"},
    {"an empty list", QByteArray("programs:\nlock: True\n"), kDefaults, kInstalled,
     ProgramsChange::Added, "programs:\\\n" + kEntry + "\nlock: True\n"},
    {"a line ending in an escaped backslash ends the list",
     QByteArray("programs: maze -root \\n\\\n  fancy -dir C:\\\\\nlock: True\n"), kDefaults,
     kInstalled, ProgramsChange::Added,
     "programs: maze -root \\n\\\n  fancy -dir C:\\\\\\\n\\n" + kEntry + "\nlock: True\n"},
    {"a file that ends inside the list", QByteArray("programs: maze -root \\n"), kDefaults,
     kInstalled, ProgramsChange::Added, "programs: maze -root \\n\\\n" + kEntry},
    {"a value continued onto a line that reads like a list is no list",
     QByteArray("textLiteral: hello \\\nprograms: halverin -root\nprograms: maze -root \\n\n"),
     kDefaults, kInstalled, ProgramsChange::Added,
     "textLiteral: hello \\\nprograms: halverin -root\nprograms: maze -root \\n\\\n" + kEntry +
         "\n"},
    {"a switched-off hack, a commented-out entry and Halverin's name as an argument are kept",
     QByteArray("# \"Halverin\" halverin -root\n"
                "programs: \\\n- GL: \"Glitch\" glitchpeg -root \\n\\\n"
                "  xmatrix -text halverin -root \\n\\\n"
                "  halverin-subscribe \\n\n"),
     kDefaults, kInstalled, ProgramsChange::Added,
     "# \"Halverin\" halverin -root\n"
     "programs: \\\n- GL: \"Glitch\" glitchpeg -root \\n\\\n"
     "  xmatrix -text halverin -root \\n\\\n"
     "  halverin-subscribe \\n\\\n" +
         kEntry + "\n"},
    {"a file without a list: the defaults' list appended",
     QByteArray("timeout: 0:05:00\nlock: True"), kDefaults, kInstalled, ProgramsChange::AddedList,
     "timeout: 0:05:00\nlock: True\n\n" + kDefaultList + kEntry + "\\\n\n", true},
    {"a build tree's program by its full path", QByteArray("programs: maze -root \\n\n"), kDefaults,
     kBuildTree, ProgramsChange::Added,
     "programs: maze -root \\n\\\n" + Entry("/home/ann/src/build/saver -root") + "\n"},
};

} // namespace

TEST(XScreenSaverPrograms, AddsTheEntryLastAndKeepsEveryOtherByte)
{
    for (const EditCase& c : kEditCases) {
        SCOPED_TRACE(c.name);
        const ProgramsEdit edit = AddHackToPrograms(c.file, c.defaults, c.hack);
        EXPECT_EQ(edit.change, c.change);
        // A created file opens with comments whose wording is left free, so only their form is
        // checked and the exact comparison starts at the list.
        if (c.change == ProgramsChange::Created) {
            // The file starts with comments only, then the list.
            const qsizetype list = edit.text.indexOf("programs:");
            // indexOf gives -1 when there is no list, and the steps below need a real position. A
            // header comment containing "programs:" would be found first and fail the comparison.
            ASSERT_GE(list, 0) << edit.text.toStdString();
            // The text before the list ends in a newline, so split yields an empty last piece;
            // that is why empty lines are accepted.
            for (const QByteArray& line : edit.text.left(list).split('\n'))
                EXPECT_TRUE(line.isEmpty() || line.startsWith('#')) << line.toStdString();
            EXPECT_EQ(edit.text.mid(list).toStdString(), c.expected.toStdString());
        } else {
            EXPECT_EQ(edit.text.toStdString(), c.expected.toStdString());
        }
        if (c.change != ProgramsChange::Added) {
            EXPECT_EQ(edit.listFromDefaults, c.listFromDefaults);
        }
    }
}

TEST(XScreenSaverPrograms, FindsHalverinAlreadyListedAndChangesNothing)
{
    struct Listed {
        const char* name;
        std::optional<QByteArray> file;
        DaemonHack hack;
        bool switchedOff;
    };
    // A match depends on the command, not on the label: the entry labelled "Slides" counts because
    // its quoted path ends in halverin, even though kBuildTree names another program. A leading
    // "-" marks an entry as switched off, which still counts as listed and is reported separately.
    const std::vector<Listed> cases = {
        {"by its installed name",
         QByteArray("programs: \\\n  maze -root \\n\\\n  halverin -root \\n\n"), kInstalled, false},
        {"switched off, labelled, in the hack folder",
         QByteArray("programs: \\\n-\t\t \"Halverin\" \t/usr/libexec/xscreensaver/halverin --root "
                    "\\n\\\n\n"),
         kInstalled, true},
        {"behind a visual, its path quoted",
         QByteArray("programs: \\\n  GL: \"Slides\" '/opt/my apps/bin/halverin' -root \\n\n"),
         kBuildTree, false},
        {"the build tree's program by its path",
         QByteArray("programs: /home/ann/src/build/saver -root \\n\n"), kBuildTree, false},
        {"the last of two lists counts",
         QByteArray("programs: maze -root \\n\nprograms: halverin -root \\n\n"), kInstalled, false},
        {"no file, but the defaults list it", std::nullopt, kInstalled, false},
    };
    // kDefaults already has a list without the hack, so the one appended here must win as the
    // later of the two. It decides the case without a file.
    const QByteArray defaultsListingIt = kDefaults + "*programs: halverin -root \\n\n";
    for (const Listed& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramsEdit edit = AddHackToPrograms(c.file, defaultsListingIt, c.hack);
        EXPECT_EQ(edit.change, ProgramsChange::AlreadyListed);
        // Without a file the returned text is expected to be empty, since nothing has to be
        // created.
        EXPECT_EQ(edit.text, c.file.value_or(QByteArray()));
        EXPECT_EQ(edit.listedSwitchedOff, c.switchedOff);
    }
}

// Whatever the program's path, the entry written reads back as Halverin's: a second run
// changes nothing, and the command runs that very path in the shell's reading.
TEST(XScreenSaverPrograms, AnEntryItWroteIsFoundAgain)
{
    // Pairs of program and expected command. A space, an apostrophe or a backslash in the path
    // puts it in single quotes, where a backslash stays as it is. An apostrophe closes the quotes,
    // is escaped outside them and opens them again, giving '\''.
    const std::vector<std::pair<QByteArray, QByteArray>> programs = {
        {"halverin", "halverin -root"},
        {"/home/ann/my build/saver", "'/home/ann/my build/saver' -root"},
        {"/home/ann/ann's/saver", "'/home/ann/ann'\\''s/saver' -root"},
        {"/tmp/a\\b/saver", "'/tmp/a\\b/saver' -root"},
    };
    for (const auto& [program, command] : programs) {
        SCOPED_TRACE(program.toStdString());
        const DaemonHack hack{"Halverin", program, "-root"};
        EXPECT_EQ(HackCommand(hack), command);
        // Both routes are tried for each program: a created file and an entry added to an existing
        // list.
        for (const std::optional<QByteArray>& file :
             {std::optional<QByteArray>(),
              std::optional<QByteArray>("programs: maze -root \\n\n")}) {
            const ProgramsEdit first = AddHackToPrograms(file, kDefaults, hack);
            // If the first call already claimed to find the hack, the second would prove nothing
            // about the entry written.
            ASSERT_NE(first.change, ProgramsChange::AlreadyListed);
            const ProgramsEdit second = AddHackToPrograms(first.text, kDefaults, hack);
            EXPECT_EQ(second.change, ProgramsChange::AlreadyListed) << first.text.toStdString();
            EXPECT_EQ(second.text, first.text);
        }
    }
}
