#pragma once

#include <string>
#include <string_view>
#include <vector>

// Geometry of the colour error box, computed from the metrics of a fixed-width core X font so
// that it can be checked without a display.

struct BoxFontMetrics {
    int charWidth = 0; // widest character; every character fits in it
    int ascent = 0;
    int descent = 0;
};

struct BoxRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool contains(int px, int py) const
    {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
};

struct ColourErrorBoxLayout {
    int width = 0;
    int height = 0;
    BoxRect icon;
    BoxRect text; // the block holding the lines
    std::vector<std::string> lines;
    int lineHeight = 0; // baseline of line i: text.y + ascent + i * lineHeight
    BoxRect button;
};

// Splits text at spaces into lines of at most maxColumns characters; a word longer than that
// is cut. Runs of spaces collapse; no line is empty or has leading or trailing spaces.
std::vector<std::string> WrapText(std::string_view text, int maxColumns);

// Icon on the left, wrapped text beside it, a centred OK button below, in a message-box style.
ColourErrorBoxLayout LayOutColourErrorBox(std::string_view text, const BoxFontMetrics& font);
