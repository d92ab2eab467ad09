#pragma once

#include "transition/FreeCellLists.h"

#include <array>
#include <cassert>
#include <vector>

// Which cells of a block dissolve's grid have been revealed; cells are indexed -1..128 in
// both directions, so the fronts can run two lines past either edge.
class ShownFlagGrid {
public:
    static constexpr int Lowest = -1;
    static constexpr int Highest = 128;
    static constexpr int Side = Highest - Lowest + 1;

    bool& operator()(int column, int row)
    {
        assert(column >= Lowest && column <= Highest && row >= Lowest && row <= Highest);
        return cells_[size_t(column - Lowest) * Side + size_t(row - Lowest)];
    }
    void clear() { cells_.fill(false); }

private:
    std::array<bool, Side * Side> cells_{};
};

// The working values of the running transition, shared by all effect families. Each
// family's start sets the fields it uses; stale values in the others are never read.
struct EffectState {
    static constexpr int OrderListMinimum = 4096;

    int Pos = 0;        // main progress counter
    int Sub = 0;        // second counter
    int Slot = 0;       // inner index
    int Width = 0;      // size of the visible image at the start of the effect
    int Height = 0;
    int HalfWidth = 0;
    int HalfHeight = 0;
    int Limit = 0;      // end value of Pos
    int Amount = 0;     // the effect's size parameter
    int Interval = 0;   // step interval in milliseconds
    int Variant = 0;    // direction variant, interlace pass, or cells per tick minus one
    std::array<int, 5> Directions{};  // the curtains' direction codes, slots 1..4 (0 unused)
    // The line dissolves' shuffled order of lines. It holds at least 4096 entries and is grown
    // by an effect's start (never by a step) for screens with more lines than that.
    std::vector<int> OrderList = std::vector<int>(OrderListMinimum);
    // The curtains' columns of one tick, gathered so that they are copied row by row;
    // reserved by the start for the most a tick can reveal.
    std::vector<int> Columns;
    int CellWidth = 0;
    int CellHeight = 0;
    ShownFlagGrid ShownFlags;
    // The block dissolves' cells not revealed yet, so that a random free cell is found with
    // one draw: one list of the whole grid for the random dissolve, one list per line of the
    // grid for a moving front. Filled by the start; ShownFlags stays the record of the
    // revealed cells.
    FreeCellLists FreeCells;
};
