#include "common/DamageCover.h"

#include <algorithm>

namespace {
qint64 Area(const QRect& r) { return r.isEmpty() ? 0 : qint64(r.width()) * r.height(); }

// Merges a pass sorted along its long side's neighbours: first every merge that costs at
// most slack, then the cheapest neighbouring pair until at most maxRects remain.
void MergePass(std::vector<QRect>& rects, size_t maxRects, qint64 slack)
{
    std::vector<QRect> out;
    out.reserve(rects.size());
    for (const QRect& r : rects) {
        if (!out.empty() && MergeOvershoot(out.back(), r) <= slack)
            out.back() |= r;
        else
            out.push_back(r);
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
    MergePass(passes.tall, maxPerPass, slack);
    MergePass(passes.wide, maxPerPass, slack);
    return passes;
}
