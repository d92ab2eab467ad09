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
    // What a pixel sent costs beyond the window system's copy: a compositor copies it again,
    // a remote server encodes it. Whole rows and merges add undrawn pixels only where they
    // save more than that for each.
    double pixelSent = 1;
    double row(int width) const { return std::min(perRow + perPixel * width, fullRow); }
};

// Rows where copying the damage rectangle by rectangle costs more than copying the whole row,
// by more than the pixels the whole row adds (that were not drawn) cost to send, become bands
// of the area's whole width. The rest of the damage is returned without the rows of the bands,
// except where a thin band crosses a rectangle's middle and cutting the rectangle in two would
// cost more than copying those rows: they are then put twice, and the band saves nothing for
// that rectangle. A band stays only where it saves more than it costs (its request, its rows
// and every pixel it adds), the best for each added pixel first, as far as the pixels the bands
// add and put twice fit in budget, which is what they leave of it. Bands and rest together
// cover every damaged pixel inside area.
struct BandedDamage {
    std::vector<QRect> bands;
    std::vector<QRect> rest;
};

BandedDamage BandDenseRows(std::span<const QRect> damage, const QRect& area, const CopyCost& cost,
                           qint64& budget);

// The rectangles that put a tick's damage on the screen, one request each: dense rows as whole
// bands, the rest merged with its neighbours where a request saved is worth the pixels added,
// both only as far as the pixels added, with the unchanged ones the damage holds already, stay
// within a fifth of what changed. An effect that records each pixel it reveals once thus sends
// at most 1.2 screens of pixels per picture. Covers every damaged pixel inside area.
std::vector<QRect> DirectPuts(std::span<const QRect> damage, const QRect& area,
                              const CopyCost& cost, qint64 unchanged = 0);
