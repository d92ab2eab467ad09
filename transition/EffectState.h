#pragma once

#include "transition/CrossingLines.h"
#include "transition/FreeCellLists.h"
#include "transition/StepCode.h"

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

    bool& operator()(int column, int row) { return cells_[index(column, row)]; }
    bool operator()(int column, int row) const { return cells_[index(column, row)]; }
    void clear() { cells_.fill(false); }

private:
    static size_t index(int column, int row)
    {
        assert(column >= Lowest && column <= Highest && row >= Lowest && row <= Highest);
        return size_t(column - Lowest) * Side + size_t(row - Lowest);
    }

    std::array<bool, Side * Side> cells_{};
};

// The working values of the running transition. The engine sets the common part before a
// family's start; each family keeps its own values in its own part and reads no other part
// (stale values left there by an earlier transition are never read).
struct EffectState {
    int width = 0; // the area the effect covers: the screen, for the curtains with a margin
    int height = 0;
    int amount = 0;   // the effect's size parameter, as drawn (a family may correct it)
    int interval = 0; // milliseconds between ticks

    // Curtains and contracting blocks: edges every `amount` pixels, each with up to four
    // strips that grow one pixel per tick in their slot's direction.
    struct Curtains {
        std::array<CurtainDirection, 4> directions{};
        int lastEdge = 0;   // the number of the last edge along the width (side panel: height)
        int stripWidth = 0; // how far the strips have grown: -1 on the first drawing tick
        // The new columns and rows of one tick, gathered so that they are copied together;
        // reserved by the start for the most a tick can reveal.
        std::vector<int> columns;
        std::vector<int> rows;
        CrossingLines revealed; // the lines on the screen already
    } curtains;

    // Wipes, outward wipes and move-ins: one edge that moves `amount` pixels per tick.
    struct MovingEdge {
        int position = 0; // from -amount up to end
        int end = 0;
        int variant = 0; // the row (from 1) of the family's table of variants
    } movingEdge;

    // Line dissolves: the lines revealed in a shuffled order, `amount` per tick.
    struct LineDissolve {
        static constexpr int MinimumOrderSize = 4096;
        // The shuffled line numbers. It holds at least 4096 entries and is grown by a start
        // (never by a step) for screens with more lines than that.
        std::vector<int> order = std::vector<int>(MinimumOrderSize);
        int lineCount = 0;      // entries of order in use
        int next = 0;           // the next entry of order to reveal
        CrossingLines revealed; // the lines on the screen already
    } lineDissolve;

    // Interlaces: thin bands every few lines, in three passes.
    struct Interlace {
        int lineCount = 0; // rows or columns of the screen
        int pass = 0;      // 0, 1, 2
        int band = 0;      // where the pass's next band lies
    } interlace;

    // Block dissolves: the screen as a grid of amount x amount cells, revealed cell by cell.
    struct BlockDissolve {
        int cellWidth = 0;
        int cellHeight = 0;
        int cellsPerTick = 0; // the random dissolve
        int revealed = 0;     // the random dissolve's cells shown so far
        int cellCount = 0;    // the random dissolve's cells in all
        int frontLine = 0;    // the leading line of a moving front
        int frontEnd = 0;     // the line at which a forward front stops
        ShownFlagGrid shown;
        // The cells not revealed yet, so that a random free cell is found with one draw: one
        // list of the whole grid for the random dissolve, one list per line of the grid for a
        // moving front. Filled by the start; `shown` stays the record of the revealed cells.
        FreeCellLists freeCells;
    } blockDissolve;
};
