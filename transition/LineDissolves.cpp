// Line dissolves: one-pixel rows, columns, or a column and a row together appear in an order
// shuffled once at the start, amount numbers of the order per tick.
#include "transition/CrossingLines.h"
#include "transition/Families.h"

#include <algorithm>
#include <numeric>
#include <span>
#include <utility>

namespace {
// Which lines a number of the order list stands for.
struct LineKinds {
    bool rows;
    bool columns;
};

LineKinds KindsOf(StepCode code)
{
    switch (code) {
    case StepCode::RowDissolve:
        return {true, false};
    case StepCode::ColumnDissolve:
        return {false, true};
    default:
        return {true, true};
    }
}

// How many numbers the order holds: one per line, and for rows and columns together enough
// for the longer side (a number beyond the shorter side then reveals only its other line).
int LineCount(LineKinds kinds, int width, int height)
{
    if (kinds.rows && kinds.columns)
        return std::max(width, height);
    return kinds.rows ? height : width;
}

// Puts a uniformly random permutation of 0..count-1 into order[0..count-1] (Fisher-Yates):
// every permutation is equally likely, as with placing each number in a randomly drawn free
// slot, but with exactly count - 1 draws instead of a search that slows as the slots fill.
void Shuffle(Transition& t, std::vector<int>& order, int count)
{
    std::iota(order.begin(), order.begin() + count, 0);
    for (int i = count - 1; i > 0; --i)
        std::swap(order[size_t(i)], order[size_t(t.Random(i + 1))]);
}

void Start(Transition& t, const EffectParams&)
{
    EffectState& s = t.state;
    EffectState::LineDissolve& d = s.lineDissolve;
    d.lineCount = LineCount(KindsOf(t.code), s.width, s.height);
    // Screens with more lines than the order's usual size get a longer order here, once, so
    // that no step ever allocates; the order keeps its size for later transitions.
    if (d.order.size() < size_t(d.lineCount))
        d.order.resize(size_t(d.lineCount));
    Shuffle(t, d.order, d.lineCount);
    d.next = 0;
    d.revealed.reset(s.width, s.height);
}

bool Step(Transition& t)
{
    EffectState& s = t.state;
    EffectState::LineDissolve& d = s.lineDissolve;
    if (d.next >= d.lineCount)
        return false;
    const LineKinds kinds = KindsOf(t.code);
    const int first = d.next;
    const int end = std::min(d.next + s.amount, d.lineCount);
    // The tick's lines are revealed together: the columns a pixel row at a time (one column
    // after the other would visit every row of the screen once per column), and where rows
    // and columns cross, only what no earlier line has revealed.
    const auto lines = std::span<const int>(d.order).subspan(size_t(first), size_t(end - first));
    d.revealed.reveal(t.screen, t.nextScreen, kinds.columns ? lines : std::span<const int>(),
                      kinds.rows ? lines : std::span<const int>(),
                      RectsPerTick(s.interval, t.screen.rectangleCost()));
    d.next = end;
    return true;
}
} // namespace

extern const Family LineDissolvesFamily{Start, Step};
