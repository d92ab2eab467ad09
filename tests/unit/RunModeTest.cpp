/*
 * Pins down how the saver reads its command line, using three tables of inputs and expected
 * results. The first maps a single switch to a run mode, the second parses a window id given as
 * text, and the third weighs the whole argument list against the XSCREENSAVER_WINDOW value to
 * choose an embedded, full-screen or missing window and whether music may play. Arguments pass
 * through SwitchText before they are judged, and the environment value is handed over directly, so
 * the process environment plays no part.
 */
#include "saver/RunMode.h"

#include <gtest/gtest.h>
#include <vector>

TEST(RunMode, SwitchesMapAsTheDesktopConventionSays)
{
    // The first letter after at most one leading slash or dash decides, in upper or lower case, so
    // "/c:1234" and "config" both count as c. In "//a" the second slash takes the place of that
    // letter, which gives Show and not PasswordChange. A missing or empty argument means
    // Configure, but a lone "/" is Show.
    struct Case {
        const char* argument;
        RunMode mode;
    } cases[] = {
        {nullptr, RunMode::Configure},
        {"", RunMode::Configure},
        {"/c", RunMode::Configure},
        {"-C", RunMode::Configure},
        {"/c:1234", RunMode::Configure},
        {"config", RunMode::Configure},
        {"/p", RunMode::Preview},
        {"-p", RunMode::Preview},
        {"preview", RunMode::Preview},
        {"Potato", RunMode::Preview},
        {"/a", RunMode::PasswordChange},
        {"-A", RunMode::PasswordChange},
        {"anything", RunMode::PasswordChange},
        {"/s", RunMode::Show},
        {"-S", RunMode::Show},
        {"/x", RunMode::Show},
        {"screensaver", RunMode::Show},
        {"-root", RunMode::Show},
        {"-window-id", RunMode::Show},
        {"/", RunMode::Show},
        {"//a", RunMode::Show},
        {"\xc3\xa4pfel", RunMode::Show}, // non-ASCII is not upper-cased into a switch
        {"12345678901234567890", RunMode::Show},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideRunMode(SwitchText(c.argument)), c.mode)
            << (c.argument ? c.argument : "(none)");
}

TEST(RunMode, WindowHandlesAreDecimalIdsOnly)
{
    // The whole text must be decimal digits with a value of at most 4294967295 (2^32 - 1). One
    // more gives nullopt instead of wrapping to 0, even where unsigned long is wider. Zero parses
    // here, while DecideShowTarget below does not accept 0x0 as a window.
    struct Case {
        const char* text;
        std::optional<unsigned long> id;
    } cases[] = {
        {"0", 0ul},
        {"4194311", 4194311ul},
        {"4294967295", 4294967295ul},
        {"4294967296", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"0x400007", std::nullopt},
        {"12abc", std::nullopt},
        {" 12", std::nullopt},
        {"\xd9\xa3", std::nullopt}, // an Arabic-Indic digit is not a decimal digit here
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseWindowHandle(SwitchText(c.text)), c.id) << c.text;
}

TEST(RunMode, TheShowsPlaceComesFromTheDaemonsArgumentsAndEnvironment)
{
    using Kind = ShowTarget::Kind;
    // The first argument opens the way to embedding: after "/s", a later -window-id or -root
    // changes nothing. An explicit window id beats the environment, so "--window-id=12" with "0x5"
    // gives window 12, and a bad or absent id gives NoWindow without falling back to the
    // environment.
    struct Case {
        std::vector<const char*> arguments;
        const char* environment;
        Kind kind;
        unsigned long window;
        bool music;
    } cases[] = {
        // The settings tool's small preview: embedded and silent, whatever the environment says.
        {{"-window-id", "0x1a00007"}, "", Kind::Embedded, 0x1a00007ul, false},
        {{"-window-id", "4194311"}, "0x5", Kind::Embedded, 4194311ul, false},
        {{"-WINDOW-ID", "0X1A"}, "", Kind::Embedded, 0x1aul, false},
        {{"-window-id", "nonsense"}, "0x5", Kind::NoWindow, 0, false},
        {{"-window-id", ""}, "", Kind::NoWindow, 0, false},
        {{"-window-id"}, "", Kind::NoWindow, 0, false},
        {{"-window-id", "0x0"}, "", Kind::NoWindow, 0, false},
        // ... in the order and form a real daemon's settings tool uses, and the others.
        {{"-root", "--window-id", "0x40001A"}, "0x40001A", Kind::Embedded, 0x40001aul, false},
        {{"-root", "-window-id", "0x40001A"}, "", Kind::Embedded, 0x40001aul, false},
        {{"--window-id", "0x1a", "-root"}, "0x5", Kind::Embedded, 0x1aul, false},
        {{"--window-id=0x1a"}, "", Kind::Embedded, 0x1aul, false},
        {{"-root", "-fps", "--window-id=12"}, "0x5", Kind::Embedded, 12ul, false},
        {{"-root", "--window-id"}, "0x5", Kind::NoWindow, 0, false},
        // The daemon's blanking show: embedded, music as the settings say.
        {{"-root"}, "0x3e00004", Kind::Embedded, 0x3e00004ul, true},
        {{"--root"}, "12", Kind::Embedded, 12ul, true},
        {{"-ROOT"}, " 0x10 ", Kind::Embedded, 0x10ul, true},
        {{"-root", "-fps"}, "0x5", Kind::Embedded, 5ul, true},
        {{"-root"}, "0xZZ", Kind::NoWindow, 0, false},
        {{"-root"}, "window", Kind::NoWindow, 0, false},
        // -root outside a daemon, and every other show: full screen; the environment and later
        // daemon options are ignored.
        {{"-root"}, "", Kind::FullScreen, 0, true},
        {{"/s"}, "0x3e00004", Kind::FullScreen, 0, true},
        {{"/s"}, "0xZZ", Kind::FullScreen, 0, true},
        {{"-rootless"}, "0x3e00004", Kind::FullScreen, 0, true},
        {{"/s", "-window-id", "0x3e00004"}, "0x3e00004", Kind::FullScreen, 0, true},
        {{"/s", "-root"}, "0x3e00004", Kind::FullScreen, 0, true},
        {{}, "0x3e00004", Kind::FullScreen, 0, true},
    };
    for (const Case& c : cases) {
        QStringList arguments;
        std::string line;
        // Entries must not be null, because std::string(a) needs a real string.
        for (const char* a : c.arguments) {
            arguments << SwitchText(a);
            line += std::string(a) + " ";
        }
        SCOPED_TRACE(line + "XSCREENSAVER_WINDOW=" + c.environment);
        const ShowTarget target = DecideShowTarget(arguments, c.environment);
        EXPECT_EQ(target.kind, c.kind);
        EXPECT_EQ(target.window, c.window);
        // Without a window the music flag has no expected value; the table's false is only a
        // filler there.
        if (c.kind != Kind::NoWindow) {
            EXPECT_EQ(target.mayPlayMusic, c.music);
        }
    }
}
