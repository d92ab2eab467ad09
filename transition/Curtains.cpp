// Curtains and contracting blocks: edges every amount pixels over an area 30 pixels wider and
// higher than the screen; from each edge a strip grows one pixel per tick in the directions
// of the four slots, until the strips meet.
#include "transition/CrossingLines.h"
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
    c.rows.reserve(size_t(4 * (LastCell(s) + 1)));
    c.revealed.reset(t.screen.width(), t.screen.height());
}

bool Step(Transition& t)
{
    EffectState& s = t.state;
    EffectState::Curtains& c = s.curtains;
    if (++c.stripWidth >= s.amount)
        return false;
    // The new lines of all strips are gathered and revealed together: a line already on the
    // screen (where strips growing towards each other have met) is not copied again, and where
    // the columns cross the rows (contracting blocks) only what neither has revealed is copied.
    c.columns.clear();
    c.rows.clear();
    const int lastCell = LastCell(s);
    // The directions that draw, each once (a direction in two slots draws the same lines).
    std::array<D, 4> drawn{};
    size_t drawnCount = 0;
    for (size_t slot = 0; slot < c.directions.size(); ++slot) {
        const D d = c.directions[slot];
        const auto earlier = c.directions.begin() + std::ptrdiff_t(slot);
        if (d != D::None && std::find(c.directions.begin(), earlier, d) == earlier)
            drawn[drawnCount++] = d;
    }
    for (int edge = 0; edge <= lastCell; ++edge) {
        const int position = edge * s.amount;
        for (size_t i = 0; i < drawnCount; ++i) {
            const D d = drawn[i];
            const Rect line = NewLine(d, position, c.stripWidth, s.width, s.height).normalized();
            if (line.isEmpty())
                continue;
            if (d == D::Right || d == D::Left)
                c.columns.push_back(line.left);
            else
                c.rows.push_back(line.top);
        }
    }
    c.revealed.reveal(t.screen, t.nextScreen, c.columns, c.rows,
                      RectsPerTick(s.interval, t.screen.rectangleCost()));
    return true;
}
} // namespace

extern const Family CurtainsFamily{Start, Step};
