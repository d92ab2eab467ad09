#include "common/DamageCover.h"

#include <algorithm>
#include <limits>

namespace {
qint64 Area(const QRect& r) { return r.isEmpty() ? 0 : qint64(r.width()) * r.height(); }

// The common part of two rectangles and the rectangle around both, inline: they run for every
// rectangle of a busy tick, and QRect's own operators are calls into the library.
QRect Common(const QRect& a, const QRect& b)
{
    return QRect(QPoint(std::max(a.left(), b.left()), std::max(a.top(), b.top())),
                 QPoint(std::min(a.right(), b.right()), std::min(a.bottom(), b.bottom())));
}

QRect Around(const QRect& a, const QRect& b)
{
    return QRect(QPoint(std::min(a.left(), b.left()), std::min(a.top(), b.top())),
                 QPoint(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())));
}

// Merges a pass sorted along its long side's neighbours: first every merge that costs at
// most slack, while the merges together add at most budget pixels (which is what they leave
// of it), then the cheapest neighbouring pair until at most maxRects remain.
void MergePass(std::vector<QRect>& rects, size_t maxRects, qint64 slack, qint64& budget)
{
    // Working lists live on in each thread (as in the functions below): a busy tick's lists
    // run to megabytes, and fresh memory for them every tick costs more than the work itself.
    thread_local std::vector<QRect> out;
    out.clear();
    for (const QRect& r : rects) {
        const qint64 overshoot = out.empty() ? 0 : MergeOvershoot(out.back(), r);
        if (!out.empty() && overshoot <= slack && overshoot <= budget) {
            out.back() = Around(out.back(), r);
            budget -= overshoot;
        } else {
            out.push_back(r);
        }
    }
    maxRects = std::max<size_t>(maxRects, 1);
    while (out.size() > maxRects) {
        size_t best = 0;
        qint64 bestCost = MergeOvershoot(out[0], out[1]);
        for (size_t i = 1; i + 1 < out.size(); ++i) {
            const qint64 cost = MergeOvershoot(out[i], out[i + 1]);
            if (cost < bestCost) {
                bestCost = cost;
                best = i;
            }
        }
        out[best] = Around(out[best], out[best + 1]);
        out.erase(out.begin() + qsizetype(best) + 1);
    }
    rects.swap(out);
}
} // namespace

qint64 MergeOvershoot(const QRect& a, const QRect& b)
{
    if (a.isEmpty() || b.isEmpty())
        return 0;
    return Area(Around(a, b)) - Area(a) - Area(b) + Area(Common(a, b));
}

DamagePasses CoverDamage(std::span<const QRect> damage, size_t maxPerPass, qint64 slack)
{
    qint64 unlimited = std::numeric_limits<qint64>::max();
    return CoverDamage(damage, maxPerPass, slack, unlimited);
}

DamagePasses CoverDamage(std::span<const QRect> damage, size_t maxPerPass, qint64 slack,
                         qint64& budget)
{
    DamagePasses passes;
    thread_local std::vector<QRect> squares;
    squares.clear();
    for (const QRect& r : damage) {
        if (r.isEmpty())
            continue;
        if (r.height() == r.width())
            squares.push_back(r);
        else
            (r.height() > r.width() ? passes.tall : passes.wide).push_back(r);
    }
    // Columns side by side from the left, rows one under another from the top.
    const auto columnOrder = [](const QRect& a, const QRect& b) {
        return a.left() != b.left() ? a.left() < b.left() : a.top() < b.top();
    };
    const auto rowOrder = [](const QRect& a, const QRect& b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    };
    // A square (a single pixel, often: a piece of a line between two revealed lines) joins the
    // pass of the line, its row or its column, that holds more pieces: it merges there cheaply.
    if (!squares.empty()) {
        // How many pieces share a square's row (the same top and height) and its column (the
        // same left and width). Single pixels, by far the most, are counted in a table by
        // coordinate; larger squares by looking their line up among all the pieces.
        int low = std::numeric_limits<int>::max(), high = std::numeric_limits<int>::min();
        for (const auto* pass : {&passes.tall, &passes.wide, &squares})
            for (const QRect& r : *pass) {
                low = std::min({low, r.left(), r.top()});
                high = std::max({high, r.left(), r.top()});
            }
        // (Coordinates far apart, which a screen never has, all go by lookup.)
        const bool table = qint64(high) - low < (1 << 20);
        thread_local std::vector<int> pixelRows, pixelColumns; // pieces one pixel high, wide
        pixelRows.assign(table ? size_t(qint64(high) - low + 1) : 0, 0);
        pixelColumns.assign(pixelRows.size(), 0);
        thread_local std::vector<std::pair<int, int>> rowKeys, columnKeys; // larger ones
        rowKeys.clear();
        columnKeys.clear();
        for (const auto* pass : {&passes.tall, &passes.wide, &squares})
            for (const QRect& r : *pass) {
                if (table && r.height() == 1)
                    ++pixelRows[size_t(r.top() - low)];
                else
                    rowKeys.emplace_back(r.top(), r.height());
                if (table && r.width() == 1)
                    ++pixelColumns[size_t(r.left() - low)];
                else
                    columnKeys.emplace_back(r.left(), r.width());
            }
        const bool largerSquares =
            !table || std::any_of(squares.begin(), squares.end(),
                                  [](const QRect& r) { return r.width() > 1; });
        if (largerSquares) {
            std::sort(rowKeys.begin(), rowKeys.end());
            std::sort(columnKeys.begin(), columnKeys.end());
        }
        const auto count = [](const std::vector<std::pair<int, int>>& keys,
                              std::pair<int, int> key) {
            const auto [first, last] = std::equal_range(keys.begin(), keys.end(), key);
            return last - first;
        };
        for (const QRect& r : squares) {
            const bool single = table && r.width() == 1;
            const qint64 inRow =
                single ? pixelRows[size_t(r.top() - low)] : count(rowKeys, {r.top(), r.height()});
            const qint64 inColumn = single ? pixelColumns[size_t(r.left() - low)]
                                           : count(columnKeys, {r.left(), r.width()});
            (inRow > inColumn ? passes.wide : passes.tall).push_back(r);
        }
    }
    // Pieces often come in order already: then the order is only checked.
    if (!std::is_sorted(passes.tall.begin(), passes.tall.end(), columnOrder))
        std::sort(passes.tall.begin(), passes.tall.end(), columnOrder);
    if (!std::is_sorted(passes.wide.begin(), passes.wide.end(), rowOrder))
        std::sort(passes.wide.begin(), passes.wide.end(), rowOrder);
    MergePass(passes.tall, maxPerPass, slack, budget);
    MergePass(passes.wide, maxPerPass, slack, budget);
    return passes;
}

namespace {
// A band of whole rows, and what it does for the rectangles it crosses.
struct Band {
    QRect rows;
    qint64 extra = 0; // its pixels that no rectangle drew
    qint64 twice = 0; // the rows of rectangles kept whole across it: put twice
    double saved = 0; // what copying the rectangles costs less with it
};

// Takes the bands' rows (sorted, apart) out of the rectangles: each loses the rows of a band at
// its ends, and those of a band across its middle when cutting it in two (one more request)
// costs less than copying those rows; otherwise it keeps them, and they are put twice. Adds to
// each band what it saves and what it puts twice, and returns what is left of the rectangles.
void CutAroundBands(const std::vector<QRect>& rects, std::vector<Band>& bands, const CopyCost& cost,
                    std::vector<QRect>& rest)
{
    rest.clear();
    for (const QRect& r : rects) {
        int from = r.top();
        auto band = std::lower_bound(bands.begin(), bands.end(), from,
                                     [](const Band& b, int y) { return b.rows.bottom() < y; });
        for (; band != bands.end() && band->rows.top() <= r.bottom(); ++band) {
            const int bandTop = std::max(band->rows.top(), from);
            const int bandBottom = std::min(band->rows.bottom(), r.bottom());
            const int rows = bandBottom + 1 - bandTop;
            const double rowsCost = rows * cost.row(r.width());
            const bool atStart = bandTop == from;
            const bool atEnd = bandBottom == r.bottom();
            const bool cut = rowsCost > cost.perRequest;
            if (atStart && atEnd)
                band->saved += rowsCost + cost.perRequest; // nothing left of it
            else if (atStart || atEnd || cut)
                band->saved += rowsCost - (atStart || atEnd ? 0 : cost.perRequest);
            else
                band->twice += qint64(rows) * r.width();
            if (!atStart && (atEnd || cut))
                rest.emplace_back(r.left(), from, r.width(), bandTop - from);
            if (atStart || atEnd || cut)
                from = bandBottom + 1;
        }
        if (from <= r.bottom())
            rest.emplace_back(r.left(), from, r.width(), r.bottom() + 1 - from);
    }
}
} // namespace

BandedDamage BandDenseRows(std::span<const QRect> damage, const QRect& area, const CopyCost& cost,
                           qint64& budget)
{
    BandedDamage out;
    if (area.isEmpty())
        return out;
    // What each row of the area costs copied rectangle by rectangle, a request shared out
    // over its rectangle's rows, and how much of the row the rectangles cover: added where a
    // rectangle starts, taken off after it ends.
    const int top = area.top();
    thread_local std::vector<double> change;
    thread_local std::vector<qint64> widthChange;
    thread_local std::vector<QRect> clipped;
    change.assign(size_t(area.height()) + 1, 0.0);
    widthChange.assign(size_t(area.height()) + 1, 0);
    clipped.clear();
    for (const QRect& d : damage) {
        const QRect r = Common(d, area);
        if (r.isEmpty())
            continue;
        clipped.push_back(r);
        const double perRow = cost.row(r.width()) + cost.perRequest / r.height();
        change[size_t(r.top() - top)] += perRow;
        change[size_t(r.bottom() + 1 - top)] -= perRow;
        widthChange[size_t(r.top() - top)] += r.width();
        widthChange[size_t(r.bottom() + 1 - top)] -= r.width();
    }
    // The rows a whole-row copy makes cheaper, with the pixels it adds that were not drawn.
    struct Candidate {
        int y;
        double saving;
        qint64 extra;
    };
    std::vector<Candidate> candidates;
    double rowCost = 0;
    qint64 covered = 0;
    for (int y = 0; y < area.height(); ++y) {
        rowCost += change[size_t(y)];
        covered += widthChange[size_t(y)];
        const qint64 extra = std::max<qint64>(area.width() - covered, 0);
        if (covered > 0 && rowCost - cost.fullRow > cost.pixelSent * double(extra))
            candidates.push_back({y, rowCost - cost.fullRow, extra});
    }
    // Within the budget of added pixels, the rows that promise the most for each pixel added.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) {
                         return a.saving * double(std::max<qint64>(b.extra, 1)) >
                                b.saving * double(std::max<qint64>(a.extra, 1));
                     });
    std::vector<qint64> wholeExtra(size_t(area.height()), -1);
    qint64 left = budget;
    for (const Candidate& c : candidates) {
        if (c.extra > left)
            continue;
        left -= c.extra;
        wholeExtra[size_t(c.y)] = c.extra;
    }
    std::vector<Band> bands;
    for (int y = 0; y < area.height(); ++y) {
        if (wholeExtra[size_t(y)] < 0)
            continue;
        if (!bands.empty() && bands.back().rows.bottom() == top + y - 1)
            bands.back().rows.setBottom(top + y);
        else
            bands.push_back({QRect(area.left(), top + y, area.width(), 1)});
        bands.back().extra += wholeExtra[size_t(y)];
    }
    // The promise of a row counts a rectangle's rows and request as saved; what a band really
    // saves depends on where it meets the rectangles. Bands that cost more than they save (their
    // request, their rows, and every pixel they add) go, then the best for each pixel they add
    // stay while their pixels fit in the budget; until the cuts around those leave it so.
    for (;;) {
        for (Band& b : bands)
            b.saved = b.twice = 0;
        CutAroundBands(clipped, bands, cost, out.rest);
        const auto worth = [&](const Band& b) {
            return b.saved - cost.perRequest - b.rows.height() * cost.fullRow -
                   cost.pixelSent * double(b.extra + b.twice);
        };
        std::vector<Band> kept;
        qint64 spent = 0;
        std::vector<size_t> order(bands.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return worth(bands[a]) * double(std::max<qint64>(bands[b].extra + bands[b].twice, 1)) >
                   worth(bands[b]) * double(std::max<qint64>(bands[a].extra + bands[a].twice, 1));
        });
        for (size_t i : order) {
            const Band& b = bands[i];
            if (worth(b) <= 0 || spent + b.extra + b.twice > budget)
                continue;
            spent += b.extra + b.twice;
            kept.push_back(b);
        }
        if (kept.size() == bands.size()) {
            budget -= spent;
            break;
        }
        std::sort(kept.begin(), kept.end(),
                  [](const Band& a, const Band& b) { return a.rows.top() < b.rows.top(); });
        bands.swap(kept);
    }
    for (const Band& b : bands)
        out.bands.push_back(b.rows);
    return out;
}

std::vector<QRect> DirectPuts(std::span<const QRect> damage, const QRect& area,
                              const CopyCost& cost, qint64 unchanged)
{
    // A merge saves a request: worth as many added pixels as that costs.
    const qint64 slack = cost.pixelSent > 0 ? qint64(cost.perRequest / cost.pixelSent)
                                            : area.width() * area.height();
    qint64 drawn = 0;
    for (const QRect& r : damage)
        drawn += Area(Common(r, area));
    qint64 budget = std::max<qint64>((drawn - unchanged) / 5 - unchanged, 0);
    BandedDamage banded = BandDenseRows(damage, area, cost, budget);
    const DamagePasses passes =
        CoverDamage(banded.rest, std::numeric_limits<size_t>::max(), slack, budget);
    std::vector<QRect>& rects = banded.bands;
    rects.insert(rects.end(), passes.tall.begin(), passes.tall.end());
    rects.insert(rects.end(), passes.wide.begin(), passes.wide.end());
    return rects;
}
