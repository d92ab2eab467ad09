#include "saver/RunMode.h"

#include <gtest/gtest.h>

TEST(RunMode, SwitchesMapAsTheDesktopConventionSays)
{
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
        EXPECT_EQ(DecideRunMode(SwitchText(c.argument)), c.mode) << (c.argument ? c.argument : "(none)");
}

TEST(RunMode, WindowHandlesAreDecimalIdsOnly)
{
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

TEST(RunMode, TheDaemonsWindowComesFromTheArgumentsOrTheEnvironment)
{
    struct Case {
        const char* first;
        const char* second;
        const char* environment;
        std::optional<unsigned long> window;
    } cases[] = {
        {"-window-id", "0x1a00007", "", 0x1a00007ul},
        {"-window-id", "4194311", "0x5", 4194311ul},
        {"-window-id", "nonsense", "0x5", std::nullopt},
        {"-root", "", "0x3e00004", 0x3e00004ul},
        {"-root", "", "12", 12ul},
        {"-root", "", "0xZZ", std::nullopt},
        {"/s", "", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SaverDaemonWindow(SwitchText(c.first), SwitchText(c.second), c.environment), c.window)
            << c.first << " " << c.second << " " << c.environment;
}
