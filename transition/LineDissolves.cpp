// Line dissolves: one-pixel rows (step code 17), columns (18), or a column and a row together
// (19) appear in an order shuffled once at the start, Amount numbers per tick.
#include "transition/Families.h"
#include "transition/TransitionEngine.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace {
// Which lines a number of the order list stands for.
struct LineKinds {
    bool rows;
    bool columns;
};

LineKinds KindsOf(std::uint8_t stepCode)
{
    switch (stepCode) {
    case 17: return {true, false};
    case 18: return {false, true};
    default: return {true, true};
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
void Shuffle(TransitionEngine& engine, std::vector<int>& order, int count)
{
    std::iota(order.begin(), order.begin() + count, 0);
    for (int i = count - 1; i > 0; --i)
        std::swap(order[size_t(i)], order[size_t(engine.Random(i + 1))]);
}
} // namespace

void LineDissolveStart(TransitionEngine& engine, const QString& fileName, const EffectParams& p,
                       std::uint8_t stepCode)
{
    EffectState& s = engine.State;
    engine.PrepareTransition(fileName, p);
    s.Limit = LineCount(KindsOf(stepCode), s.Width, s.Height);
    // Screens with more lines than the list's usual size get a longer list here, once, so
    // that no step ever allocates; the list keeps its size for later transitions.
    if (s.OrderList.size() < size_t(s.Limit))
        s.OrderList.resize(size_t(s.Limit));
    Shuffle(engine, s.OrderList, s.Limit);
    s.Pos = 0;
    engine.BeginTransition(stepCode, p.interval);
}

void LineDissolveStep(TransitionEngine& engine)
{
    EffectState& s = engine.State;
    if (engine.TransitionOver(s.Pos >= s.Limit))
        return;
    const LineKinds kinds = KindsOf(engine.StepCode);
    for (int i = 0; i < s.Amount && s.Pos < s.Limit; ++i, ++s.Pos) {
        const int v = s.OrderList[size_t(s.Pos)];
        if (kinds.columns)
            engine.Reveal({v, 0, v + 1, s.Height});
        if (kinds.rows)
            engine.Reveal({0, v, s.Width, v + 1});
    }
}
