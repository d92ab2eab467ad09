/*
 * Turns a text and font metrics into pixel rectangles, using integer arithmetic only. The text is
 * wrapped by character count first, because the longest line sets the width and the number of
 * lines sets the height. The button is placed last, below the taller of icon and text.
 */
#include "platform/x11/ColourErrorBoxLayout.h"

#include <algorithm>

namespace {

constexpr int kMaxColumns = 60;
constexpr int kMargin = 14;
constexpr int kIconSize = 32;
constexpr int kIconGap = 14;
constexpr int kLineGap = 2;
constexpr int kButtonGap = 16;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

} // namespace

std::vector<std::string> WrapText(std::string_view text, int maxColumns)
{
    // At least 1, since a width of 0 would cut nothing off a long word and the inner loop would
    // never end.
    const size_t width = static_cast<size_t>(std::max(1, maxColumns));
    std::vector<std::string> lines;
    std::string line;
    size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == ' ') {
            ++pos;
            continue;
        }
        const size_t end = std::min(text.find(' ', pos), text.size());
        std::string_view word = text.substr(pos, end - pos);
        pos = end;
        // With width 5, "xy abcdefgh" first closes the line "xy", then cuts off "abcde", and
        // leaves "fgh" open for the next word to join.
        while (!word.empty()) {
            const size_t needed = line.empty() ? word.size() : line.size() + 1 + word.size();
            if (needed <= width) {
                if (!line.empty())
                    line += ' ';
                line += word;
                break;
            }
            if (!line.empty()) {
                lines.push_back(std::move(line));
                line.clear();
                continue;
            }
            line = word.substr(0, width); // a word wider than a whole line
            word.remove_prefix(width);
            lines.push_back(std::move(line));
            line.clear();
        }
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

ColourErrorBoxLayout LayOutColourErrorBox(std::string_view text, const BoxFontMetrics& font)
{
    ColourErrorBoxLayout layout;
    layout.lines = WrapText(text, kMaxColumns);
    layout.lineHeight = font.ascent + font.descent + kLineGap;

    size_t longest = 0;
    for (const std::string& line : layout.lines)
        longest = std::max(longest, line.size());
    const int textWidth = static_cast<int>(longest) * font.charWidth;
    const int lineCount = static_cast<int>(layout.lines.size());
    // No gap follows the last line: three lines with ascent 11 and descent 2 take 3 * 15 - 2 = 43
    // pixels.
    const int textHeight = lineCount * layout.lineHeight - (lineCount > 0 ? kLineGap : 0);
    const int bodyHeight = std::max(kIconSize, textHeight);

    layout.icon = {kMargin, kMargin, kIconSize, kIconSize};
    // A short text sits level with the middle of the icon.
    layout.text = {kMargin + kIconSize + kIconGap, kMargin + (bodyHeight - textHeight) / 2,
                   textWidth, textHeight};
    // With no text the left side gives 60 + 0 + 14 = 74, so the button's 75 + 28 = 103 decides.
    layout.width = std::max(layout.text.x + textWidth + kMargin, kButtonWidth + 2 * kMargin);
    layout.button = {(layout.width - kButtonWidth) / 2, kMargin + bodyHeight + kButtonGap,
                     kButtonWidth, kButtonHeight};
    layout.height = layout.button.y + kButtonHeight + kMargin;
    return layout;
}
