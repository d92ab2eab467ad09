#include "transition/CrossingLines.h"

#include <algorithm>
#include <numeric>

void CrossingLines::Lines::reset(int count)
{
    state.assign(size_t(std::max(count, 0)), Hidden);
    const size_t runs = state.size() / 2 + 1;
    fresh.clear();
    fresh.reserve(state.size());
    freshRuns.clear();
    freshRuns.reserve(runs);
    openRuns.clear();
    openRuns.reserve(runs);
    gaps.clear();
    gaps.reserve(runs);
    gapOrder.clear();
    gapOrder.reserve(runs);
    gapClosed.clear();
    gapClosed.reserve(runs);
}

bool CrossingLines::Lines::take(std::span<const int> lines)
{
    for (int line : lines)
        if (line >= 0 && size_t(line) < state.size() && state[size_t(line)] == Hidden)
            state[size_t(line)] = Fresh;
    // Collected in order by one pass over the lines rather than by sorting the tick's list.
    fresh.clear();
    freshRuns.clear();
    for (int line = 0; line < int(state.size()); ++line) {
        if (state[size_t(line)] != Fresh)
            continue;
        fresh.push_back(line);
        if (!freshRuns.empty() && freshRuns.back().end == line)
            ++freshRuns.back().end;
        else
            freshRuns.push_back({line, line + 1});
    }
    return !fresh.empty();
}

void CrossingLines::Lines::findOpenRuns(bool freshOpen)
{
    openRuns.clear();
    for (int line = 0; line < int(state.size()); ++line) {
        const std::uint8_t s = state[size_t(line)];
        if (s == Shown || (s == Fresh && !freshOpen))
            continue;
        if (!openRuns.empty() && openRuns.back().end == line)
            ++openRuns.back().end;
        else
            openRuns.push_back({line, line + 1});
    }
    gaps.clear();
    for (size_t i = 1; i < openRuns.size(); ++i)
        gaps.push_back({openRuns[i - 1].end, openRuns[i].begin});
    gapClosed.assign(gaps.size(), false);
}

void CrossingLines::Lines::commit()
{
    for (int line : fresh)
        state[size_t(line)] = Shown;
}

void CrossingLines::reset(int width, int height)
{
    columns_.reset(width);
    rows_.reset(height);
}

void CrossingLines::closeGaps(int maxRects)
{
    // Closing a gap between the rows the new columns are copied in joins the pieces of every run
    // of new columns there, and copies the gap's rows in every new column along; a gap between
    // the columns the new rows are copied in likewise, for every new row (rows go out one by
    // one, see reveal). Each stretch of lines gives a rectangle for each of those.
    const qint64 columnRects = qint64(columns_.freshRuns.size());
    const qint64 rowRects = qint64(rows_.fresh.size());
    const qint64 columnCount = qint64(columns_.fresh.size());
    const qint64 rowCount = qint64(rows_.fresh.size());
    qint64 pieces =
        columnRects * qint64(rows_.openRuns.size()) + rowRects * qint64(columns_.openRuns.size());
    if (pieces <= maxRects)
        return;
    const auto sortGaps = [](Lines& lines, bool used) {
        lines.gapOrder.clear();
        if (!used)
            return;
        lines.gapOrder.resize(lines.gaps.size());
        std::iota(lines.gapOrder.begin(), lines.gapOrder.end(), 0);
        // Shortest first, and among equals from the top or the left (no buffer to allocate).
        std::sort(lines.gapOrder.begin(), lines.gapOrder.end(), [&](int a, int b) {
            const auto length = [&](int g) {
                return lines.gaps[size_t(g)].end - lines.gaps[size_t(g)].begin;
            };
            return length(a) != length(b) ? length(a) < length(b) : a < b;
        });
    };
    sortGaps(rows_, columnRects > 0);
    sortGaps(columns_, rowRects > 0);
    size_t nextRowGap = 0, nextColumnGap = 0;
    const auto length = [](const Lines& lines, size_t at) {
        const Run& gap = lines.gaps[size_t(lines.gapOrder[at])];
        return qint64(gap.end - gap.begin);
    };
    while (pieces > maxRects) {
        const bool rowGapLeft = nextRowGap < rows_.gapOrder.size();
        const bool columnGapLeft = nextColumnGap < columns_.gapOrder.size();
        if (!rowGapLeft && !columnGapLeft)
            break;
        // Pixels added for each rectangle saved, compared without dividing.
        const bool takeRowGap =
            !columnGapLeft ||
            (rowGapLeft && length(rows_, nextRowGap) * columnCount * rowRects <=
                               length(columns_, nextColumnGap) * rowCount * columnRects);
        if (takeRowGap) {
            rows_.gapClosed[size_t(rows_.gapOrder[nextRowGap++])] = true;
            pieces -= columnRects;
        } else {
            columns_.gapClosed[size_t(columns_.gapOrder[nextColumnGap++])] = true;
            pieces -= rowRects;
        }
    }
}

void CrossingLines::reveal(Bitmap& screen, const Bitmap& next, std::span<const int> xs,
                           std::span<const int> ys, int maxRects)
{
    const bool newColumns = columns_.take(xs);
    const bool newRows = rows_.take(ys);
    if (!newColumns && !newRows)
        return;
    // Where a new column crosses a new row, the column copies the pixel.
    rows_.findOpenRuns(true);
    columns_.findOpenRuns(false);
    closeGaps(maxRects);
    // Each open run, and the closed gaps after it, as one stretch of lines.
    const auto forEachStretch = [](const Lines& lines, auto&& copy) {
        for (size_t i = 0; i < lines.openRuns.size();) {
            const int begin = lines.openRuns[i].begin;
            while (i < lines.gaps.size() && lines.gapClosed[i])
                ++i;
            copy(begin, lines.openRuns[i].end);
            ++i;
        }
    };
    // The closed gaps' pixels go to the screen again without changing.
    qint64 copiedAlong = 0;
    for (size_t i = 0; i < rows_.gaps.size(); ++i)
        if (rows_.gapClosed[i])
            copiedAlong +=
                qint64(rows_.gaps[i].end - rows_.gaps[i].begin) * qint64(columns_.fresh.size());
    for (size_t i = 0; i < columns_.gaps.size(); ++i)
        if (columns_.gapClosed[i])
            copiedAlong +=
                qint64(columns_.gaps[i].end - columns_.gaps[i].begin) * qint64(rows_.fresh.size());
    screen.markUnchanged(copiedAlong);
    if (newColumns)
        forEachStretch(rows_, [&](int top, int bottom) {
            screen.copyColumns(next, columns_.fresh, top, bottom);
        });
    // A row's pieces go out one row high even where new rows lie side by side: a piece one
    // column wide and two rows high would pass for a column where the damage is merged.
    if (newRows)
        forEachStretch(columns_, [&](int left, int right) {
            for (int row : rows_.fresh)
                screen.copyFrom(next, Rect{left, row, right, row + 1});
        });
    columns_.commit();
    rows_.commit();
}
