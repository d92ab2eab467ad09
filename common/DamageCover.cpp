#include "common/DamageCover.h"

#include <algorithm>
#include <limits>

namespace {
qint64 Area(const QRect& r) { return r.isEmpty() ? 0 : qint64(r.width()) * r.height(); }

// Merges a pass sorted along its long side's neighbours: first every merge that costs at
// most slack, while the merges together add at most budget pixels (which is what they leave
// of it), then the cheapest neighbouring pair until at most maxRects remain.
void MergePass(std::vector<QRect>& rects, size_t maxRects, qint64 slack, qint64& budget)
{
    std::vector<QRect> out;
    out.reserve(rects.size());
    for (const QRect& r : rects) {
        const qint64 overshoot = out.empty() ? 0 : MergeOvershoot(out.back(), r);
        if (!out.empty() && overshoot <= slack && overshoot <= budget) {
            out.back() |= r;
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
        out[best] |= out[best + 1];
        out.erase(out.begin() + qsizetype(best) + 1);
    }
    rects.swap(out);
}
} // namespace

qint64 MergeOvershoot(const QRect& a, const QRect& b)
{
    return Area(a | b) - Area(a) - Area(b) + Area(a & b);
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
    for (const QRect& r : damage) {
        if (r.isEmpty())
            continue;
        (r.height() >= r.width() ? passes.tall : passes.wide).push_back(r);
    }
    // Columns side by side from the left, rows one under another from the top.
    std::sort(passes.tall.begin(), passes.tall.end(), [](const QRect& a, const QRect& b) {
        return a.left() != b.left() ? a.left() < b.left() : a.top() < b.top();
    });
    std::sort(passes.wide.begin(), passes.wide.end(), [](const QRect& a, const QRect& b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    MergePass(passes.tall, maxPerPass, slack, budget);
    MergePass(passes.wide, maxPerPass, slack, budget);
    return passes;
}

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
    std::vector<double> change(size_t(area.height()) + 1, 0.0);
    std::vector<qint64> widthChange(size_t(area.height()) + 1, 0);
    std::vector<QRect> clipped;
    clipped.reserve(damage.size());
    for (const QRect& d : damage) {
        const QRect r = d & area;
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
        if (covered > 0 && rowCost > cost.fullRow)
            candidates.push_back(
                {y, rowCost - cost.fullRow, std::max<qint64>(area.width() - covered, 0)});
    }
    // Within the budget of added pixels, the rows that save the most for each pixel added.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) {
                         return a.saving * double(std::max<qint64>(b.extra, 1)) >
                                b.saving * double(std::max<qint64>(a.extra, 1));
                     });
    std::vector<bool> whole(size_t(area.height()), false);
    for (const Candidate& c : candidates) {
        if (c.extra > budget)
            continue;
        budget -= c.extra;
        whole[size_t(c.y)] = true;
    }
    for (int y = 0; y < area.height(); ++y) {
        if (!whole[size_t(y)])
            continue;
        if (!out.bands.empty() && out.bands.back().bottom() == top + y - 1)
            out.bands.back().setBottom(top + y);
        else
            out.bands.emplace_back(area.left(), top + y, area.width(), 1);
    }
    if (out.bands.empty()) {
        out.rest = std::move(clipped);
        return out;
    }
    // Each rectangle loses the rows of the bands at its ends, and those of a band across its
    // middle only when cutting it in two (one more request) costs less than putting those rows
    // twice.
    for (const QRect& r : clipped) {
        int from = r.top();
        auto band = std::lower_bound(out.bands.begin(), out.bands.end(), from,
                                     [](const QRect& b, int y) { return b.bottom() < y; });
        for (; band != out.bands.end() && band->top() <= r.bottom(); ++band) {
            const int bandTop = std::max(band->top(), from);
            const int bandBottom = std::min(band->bottom(), r.bottom());
            const bool atStart = bandTop == from;
            const bool atEnd = bandBottom == r.bottom();
            const bool worthACut =
                (bandBottom + 1 - bandTop) * cost.row(r.width()) > cost.perRequest;
            if (!atStart && (atEnd || worthACut))
                out.rest.emplace_back(r.left(), from, r.width(), bandTop - from);
            if (atStart || atEnd || worthACut)
                from = bandBottom + 1;
        }
        if (from <= r.bottom())
            out.rest.emplace_back(r.left(), from, r.width(), r.bottom() + 1 - from);
    }
    return out;
}
