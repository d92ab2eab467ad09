/*
 * Covers the decision whether a display passes the colour test, and the layout of the box that
 * reports a colour error. The layout works on plain numbers, with font metrics going in and lines
 * and rectangles coming out, so it is checked here without drawing anything.
 */
#include "platform/x11/DisplayCheck.h"

#include "platform/x11/ColourErrorBoxLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(DisplayCheck, DisplaysThatAreNotX11Pass)
{
    // Nothing listens on display 1999, so an xcb platform there has nothing to judge either.
    for (const DisplayEnvironment& environment :
         {DisplayEnvironment{"offscreen", ":0"}, DisplayEnvironment{"wayland", ":0"},
          DisplayEnvironment{"minimal", ""}, DisplayEnvironment{"xcb", ""},
          DisplayEnvironment{"xcb", ":1999"}}) {
        SCOPED_TRACE(environment.qtPlatform.toStdString() + " on '" +
                     environment.x11Display.toStdString() + "'");
        EXPECT_TRUE(PassesColourTest(environment));
    }
}

TEST(DisplayCheck, CurrentEnvironmentFollowsTheRunningApplication)
{
    // The unit tests run on Qt's offscreen platform.
    EXPECT_EQ(CurrentDisplayEnvironment().qtPlatform, "offscreen");
    EXPECT_TRUE(PassesColourTest());
    // With no server to ask, the result converts to false instead of carrying a depth.
    EXPECT_FALSE(X11RootDepth(":1999"));
}

TEST(ColourErrorBoxLayout, WrapKeepsEveryWordAndRespectsTheWidth)
{
    struct Case {
        const char* text;
        int columns;
        std::vector<std::string> lines;
    };
    // A line may fill the width exactly, as "one two" does at 7, and runs of spaces count as one.
    // A word longer than the width starts on a new line and is cut into full pieces; its remainder
    // can share a line with the next word, so "ij" and "c" make the four columns of "ij c".
    const Case cases[] = {
        {"", 10, {}},
        {"   ", 10, {}},
        {"one", 10, {"one"}},
        {"one two three", 7, {"one two", "three"}},
        {"one  two   three", 13, {"one two three"}},
        {" lead and trail ", 8, {"lead and", "trail"}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"ab abcdefghij c", 4, {"ab", "abcd", "efgh", "ij c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "' in " + std::to_string(c.columns));
        EXPECT_EQ(WrapText(c.text, c.columns), c.lines);
    }
}

TEST(ColourErrorBoxLayout, PartsFitInsideTheBoxWithoutOverlapping)
{
    const std::string text(
        "Sorry, but you cannot run this screensaver without changing your color mode. "
        "See the readme file in the Halverin - QV program group for details.");
    for (const BoxFontMetrics font : {BoxFontMetrics{6, 11, 2}, BoxFontMetrics{9, 14, 4}}) {
        const ColourErrorBoxLayout layout = LayOutColourErrorBox(text, font);
        ASSERT_GE(layout.lines.size(), 2u);
        std::string joined;
        for (const std::string& line : layout.lines) {
            EXPECT_LE(static_cast<int>(line.size()) * font.charWidth, layout.text.width);
            joined += (joined.empty() ? "" : " ") + line;
        }
        // The text has single spaces only, so joining the lines with one space restores it exactly
        // when no word was lost or cut.
        EXPECT_EQ(joined, text);

        // Right and bottom edges are exclusive, so a part may end exactly at the box's border.
        const auto inside = [&](const BoxRect& r) {
            return r.x >= 0 && r.y >= 0 && r.x + r.width <= layout.width &&
                   r.y + r.height <= layout.height;
        };
        EXPECT_TRUE(inside(layout.icon));
        EXPECT_TRUE(inside(layout.text));
        EXPECT_TRUE(inside(layout.button));
        EXPECT_LE(layout.icon.x + layout.icon.width, layout.text.x);
        // A line is ascent plus descent high, 13 and 18 pixels for the two fonts.
        EXPECT_GE(layout.text.height,
                  static_cast<int>(layout.lines.size()) * (font.ascent + font.descent));
        EXPECT_LE(layout.text.y + layout.text.height, layout.button.y);
        // When the space beside the button is odd, its halves differ by one pixel: a box of 101
        // with a button of 40 at x 30 gives 100.
        EXPECT_LE(std::abs(layout.width - (2 * layout.button.x + layout.button.width)), 1)
            << "button centred";
    }
}

} // namespace
