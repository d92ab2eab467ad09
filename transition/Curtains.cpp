// Curtains and contracting blocks: edges every Amount pixels over an area 30 pixels wider and
// higher than the screen; from each edge a strip grows one pixel per tick in the directions
// of the four slots, until the strips meet.
#include "transition/Families.h"
#include "transition/TransitionEngine.h"

#include <algorithm>

namespace {
// The strip of width s that grows from edge e in direction code (1 right, 2 left, 3 down,
// 4 up) over an area of width x height. A width of -1 stands, by the swapped-edges rule, for
// the one line beside the edge on the far side, which the later strips never reach.
Rect Strip(int code, int e, int s, int width, int height)
{
    switch (code) {
    case 1: return {e, 0, e + s, height};
    case 2: return {e - s, 0, e, height};
    case 3: return {0, e, width, e + s};
    case 4: return {0, e - s, width, e};
    default: return {};
    }
}

// The part of Strip(code, e, s) that Strip(code, e, s - 1) did not cover yet. The strips only
// grow, so copying this line alone leaves the screen exactly as copying the whole strip.
Rect NewLine(int code, int e, int s, int width, int height)
{
    if (s <= 0)
        return Strip(code, e, s, width, height);
    switch (code) {
    case 1: return {e + s - 1, 0, e + s, height};
    case 2: return {e - s, 0, e - s + 1, height};
    case 3: return {0, e + s - 1, width, e + s};
    case 4: return {0, e - s, width, e - s + 1};
    default: return {};
    }
}
// The cells run one past the last edge of the longer side, so the strips that grow left or up
// from the last edge still reach the right and bottom margins of every screen.
int LastCell(const EffectState& s)
{
    return std::max(s.Limit, std::max(s.Width, s.Height) / s.Amount) + 1;
}
} // namespace

void CurtainsStart(TransitionEngine& engine, const QString& fileName, const EffectParams& p,
                   std::uint8_t stepCode)
{
    EffectState& s = engine.State;
    for (int slot = 1; slot <= 4; ++slot)
        s.Directions[size_t(slot)] = p.directions[size_t(slot - 1)];
    s.Pos = s.Sub = s.Slot = -1;
    engine.PrepareTransition(fileName, p);
    s.Width += 30; // the grid of edges overhangs the screen
    s.Height += 30;
    s.Limit = (engine.Settings().curtainLimitFromHeight ? s.Height : s.Width) / s.Amount;
    s.Columns.reserve(size_t(4 * (LastCell(s) + 1)));
    engine.BeginTransition(stepCode, p.interval);
}

void CurtainsStep(TransitionEngine& engine)
{
    EffectState& s = engine.State;
    if (s.Pos > s.Limit) {
        ++s.Sub;
        s.Pos = 0;
    } else {
        ++s.Pos;
    }
    if (engine.TransitionOver(s.Sub >= s.Amount))
        return;
    // Rows are copied as they come; the columns of vertical edges are gathered and copied
    // row by row, which keeps a tick of hundreds of thin columns cheap.
    s.Columns.clear();
    const int lastCell = LastCell(s);
    for (s.Pos = 0; s.Pos <= lastCell; ++s.Pos) {
        const int edge = s.Pos * s.Amount;
        for (s.Slot = 1; s.Slot <= 4; ++s.Slot) {
            const int code = s.Directions[size_t(s.Slot)];
            const Rect line = NewLine(code, edge, s.Sub, s.Width, s.Height).normalized();
            if (code == 1 || code == 2) {
                if (line.width() == 1)
                    s.Columns.push_back(line.left);
            } else {
                engine.Reveal(line);
            }
        }
    }
    engine.Image1().copyColumns(engine.copypic(), s.Columns, 0, s.Height);
}
