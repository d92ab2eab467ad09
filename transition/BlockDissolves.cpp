// Block dissolves: the screen is a grid of N x N cells (N = amount), revealed cell by cell.
// The random dissolve picks free cells anywhere on the grid; the directional ones move a front
// three lines deep across the grid and fill each line of the front with free cells in random
// order, a third of the line per visit. The grid of shown flags records every cell revealed,
// so no cell is copied twice.
//
// A free cell is chosen uniformly among the free cells of the grid (or of the front's line)
// by one draw from a list of them, instead of drawing any cell again until a free one comes
// up: the choice has the same distribution, and its cost does not grow as the grid fills.
#include "transition/Families.h"

#include <array>
#include <cassert>

namespace {
// Copies cell (c, r) of the grid, numbered from 1; a cell past the screen's edges copies
// nothing visible, since the copy is clipped to the images.
void CopyBlock(Transition& t, int c, int r)
{
    const EffectState::BlockDissolve& b = t.state.blockDissolve;
    t.Reveal({(c - 1) * b.cellWidth, (r - 1) * b.cellHeight, c * b.cellWidth, r * b.cellHeight});
}

// Reveals cell (c, r) and records it.
void ShowCell(Transition& t, int c, int r)
{
    bool& shown = t.state.blockDissolve.shown(c, r);
    assert(!shown);
    shown = true;
    CopyBlock(t, c, r);
}

void SetCellSize(EffectState& s)
{
    s.blockDissolve.cellWidth = s.width / s.amount + 1;
    s.blockDissolve.cellHeight = s.height / s.amount + 1;
}

// How the four fronts differ. A front moving forward (right or down) starts at line 1, ends
// once its line reaches N + 3 and visits the lines L, L - 1, L - 2 in that order; one moving
// backward (left or up) starts at line N + 2, ends once its line drops below 1 and visits
// L - 2, L - 1, L. Either way the leading line comes first, and every line of the grid is
// visited on three consecutive ticks.
enum class FrontLines : std::uint8_t { Columns, Rows };

struct FrontWay {
    StepCode code;
    FrontLines lines; // the lines of the front; the cells of a line are drawn across it
    int lineChange;   // +1 forward, -1 backward
};

constexpr std::array<FrontWay, 4> frontWays{{
    {StepCode::BlockDissolveRight, FrontLines::Columns, +1},
    {StepCode::BlockDissolveLeft, FrontLines::Columns, -1},
    {StepCode::BlockDissolveDown, FrontLines::Rows, +1},
    {StepCode::BlockDissolveUp, FrontLines::Rows, -1},
}};

const FrontWay& FindFrontWay(StepCode code)
{
    for (const FrontWay& way : frontWays)
        if (way.code == code)
            return way;
    assert(false && "not a block dissolve front");
    return frontWays[0];
}

// The fronts run two lines past both edges of the grid: lines -1 .. N + 2, one free-cell
// list each.
constexpr int FirstFrontLine = -1;
int FrontLineList(int line) { return line - FirstFrontLine; }

void RandomStart(Transition& t, const EffectParams& p)
{
    EffectState& s = t.state;
    EffectState::BlockDissolve& b = s.blockDissolve;
    const int n = s.amount;
    assert(n >= 1 && n <= ShownFlagGrid::Highest);
    b.cellsPerTick = p.variant + 1;
    b.cellCount = n * n;
    b.shown.clear();
    b.freeCells.reset(1, n * n); // cell (c, r) is number (c - 1) * N + r - 1
    b.revealed = 0;
    SetCellSize(s);
}

bool RandomStep(Transition& t)
{
    EffectState& s = t.state;
    EffectState::BlockDissolve& b = s.blockDissolve;
    if (b.revealed >= b.cellCount)
        return false;
    const int n = s.amount;
    for (int i = 0; i < b.cellsPerTick && b.revealed < b.cellCount; ++i) {
        const int cell = b.freeCells.take(0, t.Random(b.freeCells.count(0)));
        ShowCell(t, cell / n + 1, cell % n + 1);
        ++b.revealed;
    }
    return true;
}

void FrontStart(Transition& t, const EffectParams&)
{
    EffectState& s = t.state;
    EffectState::BlockDissolve& b = s.blockDissolve;
    const int n = s.amount;
    // Three visits of n / 3 cells fill a line, and the front reaches line n + 2.
    assert(n >= 3 && n % 3 == 0 && n + 2 <= ShownFlagGrid::Highest);
    if (FindFrontWay(t.code).lineChange > 0) {
        b.frontEnd = n + 3;
        b.frontLine = 1;
    } else {
        b.frontLine = n + 2;
    }
    b.shown.clear();
    b.freeCells.reset(n + 4, n); // per line the cells across it, numbered from 0
    SetCellSize(s);
}

bool FrontStep(Transition& t)
{
    EffectState& s = t.state;
    EffectState::BlockDissolve& b = s.blockDissolve;
    const FrontWay& way = FindFrontWay(t.code);
    if (way.lineChange > 0 ? b.frontLine >= b.frontEnd : b.frontLine < 1)
        return false;
    const int perVisit = s.amount / 3;
    for (int i = 0; i < 3; ++i) {
        const int k = way.lineChange > 0 ? i : 2 - i;
        const int line = b.frontLine - k;
        const int list = FrontLineList(line);
        for (int j = 0; j < perVisit; ++j) {
            const int across = b.freeCells.take(list, t.Random(b.freeCells.count(list))) + 1;
            if (way.lines == FrontLines::Columns)
                ShowCell(t, line, across);
            else
                ShowCell(t, across, line);
        }
    }
    b.frontLine += way.lineChange;
    return true;
}
} // namespace

extern const Family RandomBlockDissolvesFamily{RandomStart, RandomStep};
extern const Family FrontBlockDissolvesFamily{FrontStart, FrontStep};
