/*
 * Checks how a program answers an informational option given as its first argument: the exit code
 * it gets back and the text written to a stream. The helpers pass an argument list and a temporary
 * file to AnswerInformationalOption, and an empty optional means the program should carry on as
 * usual. The last test adds a program-specific option whose callback logs its runs in a shared
 * list, so that list is cleared before each group of checks.
 */
#include "common/InformationalOptions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Answer {
    std::optional<int> code;
    std::string printed;
};

Answer Ask(std::vector<const char*> argv)
{
    std::FILE* out = std::tmpfile();
    Answer answer;
    answer.code = AnswerInformationalOption(int(argv.size()), argv.data(), "[ARGS]\n", out);
    // The stream was just written to, so it must be repositioned before reading; without this
    // fread would not start at the first byte.
    std::rewind(out);
    char buffer[256] = {};
    // One byte of the buffer stays unused, so at most 255 bytes of output are kept.
    answer.printed.assign(buffer, std::fread(buffer, 1, sizeof buffer - 1, out));
    std::fclose(out);
    return answer;
}

} // namespace

TEST(InformationalOptionsTest, AnswersOnlyTheDesktopsOptionsInFirstPlace)
{
    const Answer version = Ask({"/usr/bin/halverin-subscribe", "--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.printed.rfind("halverin-subscribe ", 0), 0u) << version.printed;
    EXPECT_EQ(version.printed.back(), '\n');

    for (const char* help : {"-h", "--help"}) {
        const Answer answer = Ask({"build/saver", help});
        EXPECT_EQ(answer.code, 0) << help;
        EXPECT_EQ(answer.printed, "Usage: saver [ARGS]\n") << help;
    }

    // Anything else is the program's own business: the switches, an option in second place,
    // no argument at all, a near miss.
    for (const std::vector<const char*>& argv : {std::vector<const char*>{"saver"},
                                                 {"saver", "/s"},
                                                 {"saver", "/c", "--help"},
                                                 {"saver", "-help"},
                                                 {"saver", "--versions"},
                                                 {"saver", "-H"}}) {
        const Answer answer = Ask(argv);
        EXPECT_FALSE(answer.code.has_value()) << argv.back();
        EXPECT_TRUE(answer.printed.empty()) << argv.back();
    }
}

// Opening /dev/full succeeds but flushing to it fails. Stdio buffers so short a text, so the
// function must flush before returning to be able to report 1.
TEST(InformationalOptionsTest, OutputThatCannotBeWrittenIsAFailure)
{
    std::FILE* full = std::fopen("/dev/full", "w");
    if (!full)
        GTEST_FAIL() << "/dev/full is missing";
    const char* argv[] = {"halverin", "--version"};
    EXPECT_EQ(AnswerInformationalOption(2, argv, "", full), 1);
    std::fclose(full);
}

namespace {
std::vector<std::string> ownOptionRuns;
int RecordOwnOption(const char* argv0)
{
    ownOptionRuns.emplace_back(argv0);
    // Differs from the 0 and 1 expected elsewhere, so a 7 shows that the callback's result was
    // passed through.
    return 7;
}

std::optional<int> AskWithOwnOption(std::vector<const char*> argv)
{
    std::FILE* out = std::tmpfile();
    const std::optional<int> code =
        AnswerInformationalOption(int(argv.size()), argv.data(), "[ARGS]\n", out,
                                  {{"--add-to-xscreensaver", &RecordOwnOption}});
    std::fclose(out);
    return code;
}
} // namespace

TEST(InformationalOptionsTest, AProgramsOwnOptionRunsOnlyInFirstPlaceAndGivesTheExitCode)
{
    ownOptionRuns.clear();
    EXPECT_EQ(AskWithOwnOption({"build/saver", "--add-to-xscreensaver"}), 7);
    // The callback gets argv[0] with its directory, whereas the usage line shows only "saver" for
    // the same path.
    EXPECT_EQ(ownOptionRuns, std::vector<std::string>{"build/saver"});
    ownOptionRuns.clear();
    EXPECT_EQ(AskWithOwnOption({"saver", "/s", "--add-to-xscreensaver"}), std::nullopt);
    EXPECT_EQ(AskWithOwnOption({"saver", "--add-to-xscreensaver=yes"}), std::nullopt);
    EXPECT_EQ(AskWithOwnOption({"saver", "--help"}), 0);
    EXPECT_TRUE(ownOptionRuns.empty());
}
