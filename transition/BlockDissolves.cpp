// Block dissolves: the screen is a grid of N x N cells, revealed cell by cell. The random
// dissolve (step code 20) picks free cells anywhere on the grid; the directional ones (27 to
// 30) move a front three lines deep across the grid and fill each line of the front with
// free cells in random order, a third of the line per visit. ShownFlags records every cell
// revealed, so no cell is copied twice.
//
// A free cell is chosen uniformly among the free cells of the grid (or of the front's line)
// by one draw from a list of them, instead of drawing any cell again until a free one comes
// up: the choice has the same distribution, and its cost does not grow as the grid fills.
#include "transition/Families.h"
#include "transition/TransitionEngine.h"

#include <array>
#include <cassert>

namespace {
// Copies cell (c, r) of the grid, numbered from 1; a cell past the screen's edges copies
// nothing visible, since the copy is clipped to the images.
void CopyBlock(TransitionEngine& engine, int c, int r)
{
    const EffectState& s = engine.State;
    engine.Reveal({(c - 1) * s.CellWidth, (r - 1) * s.CellHeight, c * s.CellWidth,
                   r * s.CellHeight});
}

// Reveals cell (c, r) and records it.
void ShowCell(TransitionEngine& engine, int c, int r)
{
    bool& shown = engine.State.ShownFlags(c, r);
    assert(!shown);
    shown = true;
    CopyBlock(engine, c, r);
}

void SetCellSize(EffectState& s)
{
    s.CellWidth = s.Width / s.Amount + 1;
    s.CellHeight = s.Height / s.Amount + 1;
}

void Begin(TransitionEngine& engine, std::uint8_t stepCode)
{
    engine.BeginTransition(stepCode, engine.State.Interval);
}

// How the four fronts differ. A front moving forward (right or down) starts with Pos = 1,
// ends once Pos reaches Limit = N + 3 and visits the lines Pos, Pos - 1, Pos - 2 in that
// order; one moving backward (left or up) starts with Pos = N + 2, ends once Pos drops below
// 1 and visits Pos - 2, Pos - 1, Pos. Either way the leading line comes first, and every
// line of the grid is visited on three consecutive ticks.
enum class FrontLines : std::uint8_t { Columns, Rows };

struct FrontWay {
    std::uint8_t stepCode;
    FrontLines lines; // the lines of the front; the cells of a line are drawn across it
    int posChange;    // +1 forward, -1 backward
};

constexpr std::array<FrontWay, 4> frontWays{{
    {27, FrontLines::Columns, +1}, // to the right
    {28, FrontLines::Columns, -1}, // to the left
    {29, FrontLines::Rows, +1},    // downward
    {30, FrontLines::Rows, -1},    // upward
}};

const FrontWay& FindFrontWay(std::uint8_t stepCode)
{
    for (const FrontWay& way : frontWays)
        if (way.stepCode == stepCode)
            return way;
    assert(false && "not a block dissolve front");
    return frontWays[0];
}

// The fronts run two lines past both edges of the grid: lines -1 .. N + 2, one free-cell
// list each.
constexpr int FirstFrontLine = -1;
int FrontLineList(int line) { return line - FirstFrontLine; }
} // namespace

void RandomBlockStart(TransitionEngine& engine, const QString& fileName, const EffectParams& p,
                      std::uint8_t stepCode)
{
    EffectState& s = engine.State;
    engine.PrepareTransition(fileName, p);
    const int n = s.Amount;
    assert(n >= 1 && n <= ShownFlagGrid::Highest);
    s.Variant = p.variant;
    s.Limit = n * n;
    s.ShownFlags.clear();
    s.FreeCells.reset(1, n * n); // cell (c, r) is number (c - 1) * N + r - 1
    s.Pos = 0;
    SetCellSize(s);
    Begin(engine, stepCode);
}

void RandomBlockStep(TransitionEngine& engine)
{
    EffectState& s = engine.State;
    if (engine.TransitionOver(s.Pos >= s.Limit))
        return;
    const int n = s.Amount;
    for (int i = 0; i <= s.Variant && s.Pos < s.Limit; ++i) {
        const int cell = s.FreeCells.take(0, engine.Random(s.FreeCells.count(0)));
        ShowCell(engine, cell / n + 1, cell % n + 1);
        ++s.Pos;
    }
}

void FrontBlockStart(TransitionEngine& engine, const QString& fileName, const EffectParams& p,
                     std::uint8_t stepCode)
{
    EffectState& s = engine.State;
    engine.PrepareTransition(fileName, p);
    const int n = s.Amount;
    // Three visits of n / 3 cells fill a line, and the front reaches line n + 2.
    assert(n >= 3 && n % 3 == 0 && n + 2 <= ShownFlagGrid::Highest);
    if (FindFrontWay(stepCode).posChange > 0) {
        s.Limit = n + 3;
        s.Pos = 1;
    } else {
        s.Pos = n + 2;
    }
    s.ShownFlags.clear();
    s.FreeCells.reset(n + 4, n); // per line the cells across it, numbered from 0
    SetCellSize(s);
    Begin(engine, stepCode);
}

void FrontBlockStep(TransitionEngine& engine)
{
    EffectState& s = engine.State;
    const FrontWay& way = FindFrontWay(engine.StepCode);
    if (engine.TransitionOver(way.posChange > 0 ? s.Pos >= s.Limit : s.Pos < 1))
        return;
    const int perVisit = s.Amount / 3;
    for (int i = 0; i < 3; ++i) {
        const int k = way.posChange > 0 ? i : 2 - i;
        const int line = s.Pos - k;
        const int list = FrontLineList(line);
        for (int j = 0; j < perVisit; ++j) {
            const int across = s.FreeCells.take(list, engine.Random(s.FreeCells.count(list))) + 1;
            if (way.lines == FrontLines::Columns)
                ShowCell(engine, line, across);
            else
                ShowCell(engine, across, line);
        }
    }
    s.Pos += way.posChange;
}
