// Curtains and contracting blocks: edges every amount pixels over an area 30 pixels wider and
// higher than the screen; from each edge a strip grows one pixel per tick in the directions
// of the four slots, until the strips meet.
#include "transition/Families.h"

#include <algorithm>
#include <array>

namespace {
using D = CurtainDirection;

// The strip of width w that grows from edge e in direction d over an area of width x height.
// A width of -1 stands, by the swapped-edges rule, for the one line beside the edge on the
// far side, which the later strips never reach.
Rect Strip(D d, int e, int w, int width, int height)
{
    switch (d) {
    case D::Right:
        return {e, 0, e + w, height};
    case D::Left:
        return {e - w, 0, e, height};
    case D::Down:
        return {0, e, width, e + w};
    case D::Up:
        return {0, e - w, width, e};
    case D::None:
        break;
    }
    return {};
}

// The part of Strip(d, e, w) that Strip(d, e, w - 1) did not cover yet. The strips only grow,
// so copying this line alone leaves the screen exactly as copying the whole strip.
Rect NewLine(D d, int e, int w, int width, int height)
{
    if (w <= 0)
        return Strip(d, e, w, width, height);
    switch (d) {
    case D::Right:
        return {e + w - 1, 0, e + w, height};
    case D::Left:
        return {e - w, 0, e - w + 1, height};
    case D::Down:
        return {0, e + w - 1, width, e + w};
    case D::Up:
        return {0, e - w, width, e - w + 1};
    case D::None:
        break;
    }
    return {};
}

D Opposite(D d)
{
    switch (d) {
    case D::Right:
        return D::Left;
    case D::Left:
        return D::Right;
    case D::Down:
        return D::Up;
    case D::Up:
        return D::Down;
    case D::None:
        break;
    }
    return D::None;
}

// Whether the new line of the strip growing in direction d from edge (cell) c at width w is
// already on the screen, copied by a strip growing the other way. From the same edge: that
// strip's width -1 line is this strip's width 1 line. From the neighbouring edge: strips that
// grow towards each other meet in the middle of their cell after about A / 2 ticks, and the
// run goes on to width A - 1; where both new lines are the same one, the strip growing right
// or down leaves it to the other. Copying such a line again would change no pixel, but would
// send it to the screen once more.
bool AlreadyRevealed(D d, int c, int w, int amount, int lastCell, bool oppositeGrows)
{
    if (!oppositeGrows || w <= 0)
        return false;
    if (w == 1)
        return true;
    const bool towardsNext = d == D::Right || d == D::Down;
    const bool neighbourExists = towardsNext ? c + 1 <= lastCell : c >= 1;
    if (!neighbourExists)
        return false;
    return towardsNext ? 2 * w - 1 >= amount : 2 * w - 1 > amount;
}

// The edges run one past the last edge of the longer side, so the strips that grow left or up
// from the last edge still reach the right and bottom margins of every screen.
int LastCell(const EffectState& s)
{
    return std::max(s.curtains.lastEdge, std::max(s.width, s.height) / s.amount) + 1;
}

void Start(Transition& t, const EffectParams& p)
{
    EffectState& s = t.state;
    EffectState::Curtains& c = s.curtains;
    c.directions = p.directions;
    c.stripWidth = -2; // the first step draws the width -1 lines beside the edges
    s.width += 30;     // the grid of edges overhangs the screen
    s.height += 30;
    c.lastEdge = (t.options.curtainLimitFromHeight ? s.height : s.width) / s.amount;
    c.columns.reserve(size_t(4 * (LastCell(s) + 1)));
}

bool Step(Transition& t)
{
    EffectState& s = t.state;
    EffectState::Curtains& c = s.curtains;
    if (++c.stripWidth >= s.amount)
        return false;
    // Rows are copied as they come; the columns of vertical edges are gathered and copied
    // row by row, which keeps a tick of hundreds of thin columns cheap.
    c.columns.clear();
    const int lastCell = LastCell(s);
    // The directions that draw, each once (a direction in two slots would draw the same line
    // twice), and whether the opposite direction grows too: decided once a tick.
    struct Drawn {
        D direction;
        bool oppositeGrows;
    };
    std::array<Drawn, 4> drawn{};
    size_t drawnCount = 0;
    const auto grows = [&](D d) {
        return std::find(c.directions.begin(), c.directions.end(), d) != c.directions.end();
    };
    for (size_t slot = 0; slot < c.directions.size(); ++slot) {
        const D d = c.directions[slot];
        const auto earlier = c.directions.begin() + std::ptrdiff_t(slot);
        if (d != D::None && std::find(c.directions.begin(), earlier, d) == earlier)
            drawn[drawnCount++] = {d, grows(Opposite(d))};
    }
    for (int edge = 0; edge <= lastCell; ++edge) {
        const int position = edge * s.amount;
        for (size_t i = 0; i < drawnCount; ++i) {
            const D d = drawn[i].direction;
            if (AlreadyRevealed(d, edge, c.stripWidth, s.amount, lastCell, drawn[i].oppositeGrows))
                continue;
            const Rect line = NewLine(d, position, c.stripWidth, s.width, s.height).normalized();
            if (d == D::Right || d == D::Left) {
                if (line.width() == 1)
                    c.columns.push_back(line.left);
            } else {
                t.Reveal(line);
            }
        }
    }
    t.screen.copyColumns(t.nextScreen, c.columns, 0, s.height);
    return true;
}
} // namespace

extern const Family CurtainsFamily{Start, Step};
