#pragma once

#include "common/Bitmap.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

// Whole columns and whole rows revealed over the same screen (contracting blocks, the cross-line
// dissolve): a pixel shows the new picture once its column or its row has been revealed. A tick
// copies, and records as damage, only what its new lines change: the new columns in the rows
// not revealed before, the new rows in the columns revealed neither before nor now. Among many
// revealed lines that is a grid of short pieces, a rectangle each; where there would be more
// than a tick may send, the shortest gaps between the pieces (pixels that show the picture
// already) are copied along, those that add the fewest pixels for each rectangle saved first,
// and counted as damage that did not change.
class CrossingLines {
public:
    // Forgets every revealed line and sizes the record for a screen of width x height: the only
    // allocation, so that the ticks allocate nothing.
    void reset(int width, int height);

    // Reveals the columns xs and the rows ys (any order; lines outside the screen and lines
    // revealed already are skipped) from next onto screen, in at most maxRects rectangles as
    // far as closing gaps gets there.
    void reveal(Bitmap& screen, const Bitmap& next, std::span<const int> xs,
                std::span<const int> ys, int maxRects);

private:
    enum : std::uint8_t { Hidden, Shown, Fresh };
    struct Run {
        int begin, end;
    };
    // The lines of one direction (columns or rows) and the working lists of a tick.
    struct Lines {
        std::vector<std::uint8_t> state;
        std::vector<int> fresh;      // this tick's new lines, in order
        std::vector<Run> freshRuns;  // ... as runs of neighbours
        std::vector<Run> openRuns;   // the runs the other direction's new lines are copied in
        std::vector<Run> gaps;       // between the open runs: closed ones are copied along
        std::vector<int> gapOrder;   // gap numbers, shortest first
        std::vector<bool> gapClosed; // by gap number
        void reset(int count);
        // Marks the new lines, and lists them; false when there are none.
        bool take(std::span<const int> lines);
        // Lists the runs of lines in the given states, and the gaps between them.
        void findOpenRuns(bool freshOpen);
        void commit();
    };
    // Closes gaps until the pieces number at most maxRects (or no gap is left).
    void closeGaps(int maxRects);

    Lines columns_, rows_;
};

// How many rectangles a tick may send when each costs rectangleNs, from choosing it to the
// window system's copy (Bitmap::rectangleCost: what the screen's window measured): as many as
// keep their cost to a thirtieth of the tick's interval.
constexpr int RectsPerTick(int intervalMs, double rectangleNs)
{
    const double perTick = std::max(intervalMs, 1) * 1e6 / 30 / std::max(rectangleNs, 1.0);
    return int(std::clamp(perTick, 1.0, 1e9));
}
