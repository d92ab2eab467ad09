#pragma once

#include <QRect>
#include <algorithm>
#include <span>
#include <vector>

// Turns the rectangles a tick drew into a few rectangles to repaint. Tall rectangles
// (columns) and wide ones (rows) go to separate passes: a window system region built from
// crossing columns and rows splits into one rectangle per crossing, so each pass is repainted
// on its own. Within a pass, neighbours are merged while the pixels the merge adds that were
// not drawn stay within slack and all merges together within budget, and then, cheapest
// first, until the pass holds at most maxPerPass rectangles. The passes together cover every
// drawn pixel.
struct DamagePasses {
    std::vector<QRect> tall;
    std::vector<QRect> wide;
};

DamagePasses CoverDamage(std::span<const QRect> damage, size_t maxPerPass, qint64 slack);
// The same, with the merges' added pixels taken off budget.
DamagePasses CoverDamage(std::span<const QRect> damage, size_t maxPerPass, qint64 slack,
                         qint64& budget);

// The pixels in the union of a and b that lie in neither.
qint64 MergeOvershoot(const QRect& a, const QRect& b);

// What copying rectangles to the screen costs the window system, in nanoseconds: each request,
// and each pixel row of a rectangle by its width. A row of the whole width is one piece of
// memory and costs fullRow, which also bounds what any narrower row costs.
struct CopyCost {
    double perRequest = 0;
    double perRow = 0;
    double perPixel = 0;
    double fullRow = 0;
    double row(int width) const { return std::min(perRow + perPixel * width, fullRow); }
};

// Rows where copying the damage rectangle by rectangle costs more than copying the whole row
// go to the screen as bands of the area's whole width, as far as the pixels the bands add
// (that were not drawn) fit in budget, which is what they leave of it: the rows that save the
// most for each added pixel first. A whole row sends undrawn pixels, which a compositor or a
// remote server pays for too. The rest of the damage is returned without the rows of the
// bands, except where a thin band crosses a rectangle's middle and cutting the rectangle in
// two would cost more than copying those rows twice. Bands and rest together cover every
// damaged pixel inside area.
struct BandedDamage {
    std::vector<QRect> bands;
    std::vector<QRect> rest;
};

BandedDamage BandDenseRows(std::span<const QRect> damage, const QRect& area, const CopyCost& cost,
                           qint64& budget);
