#pragma once

#include <QRect>
#include <span>
#include <vector>

// Turns the rectangles a tick drew into a few rectangles to repaint. Tall rectangles
// (columns) and wide ones (rows) go to separate passes: a window system region built from
// crossing columns and rows splits into one rectangle per crossing, so each pass is repainted
// on its own. Within a pass, neighbours are merged while the pixels the merge adds that were
// not drawn stay within slack, and then, cheapest first, until the pass holds at most
// maxPerPass rectangles. The passes together cover every drawn pixel.
struct DamagePasses {
    std::vector<QRect> tall;
    std::vector<QRect> wide;
};

DamagePasses CoverDamage(std::span<const QRect> damage, size_t maxPerPass, qint64 slack);

// The pixels in the union of a and b that lie in neither.
qint64 MergeOvershoot(const QRect& a, const QRect& b);
