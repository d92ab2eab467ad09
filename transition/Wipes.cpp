// Wipes, outward wipes and move-ins: one or two rectangles that grow or move by amount pixels
// per tick. The three families share the moving edge P (-A, 0, A, ... until it reaches its
// end) and differ only in the rectangles they draw, which are given below as data.
#include "transition/Families.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <span>
#include <vector>

namespace {

// The measures a rectangle edge is made of.
struct Measures {
    int P; // the edge's position this tick
    int W, H;
    int A;
};

// An edge coordinate as a sum of measures with small integer factors, so that the rectangles
// of every variant can be written as a table: for example W - P, or HalfW + P.
struct Term {
    int p = 0, w = 0, h = 0, halfW = 0, halfH = 0, a = 0;

    constexpr int at(const Measures& m) const
    {
        return p * m.P + w * m.W + h * m.H + halfW * (m.W / 2) + halfH * (m.H / 2) + a * m.A;
    }
    constexpr Term operator+(const Term& o) const
    {
        return {p + o.p, w + o.w, h + o.h, halfW + o.halfW, halfH + o.halfH, a + o.a};
    }
    constexpr Term operator-(const Term& o) const
    {
        return {p - o.p, w - o.w, h - o.h, halfW - o.halfW, halfH - o.halfH, a - o.a};
    }
};

constexpr Term Zero{};
constexpr Term P{.p = 1};
constexpr Term W{.w = 1};
constexpr Term H{.h = 1};
constexpr Term HalfW{.halfW = 1};
constexpr Term HalfH{.halfH = 1};
constexpr Term A{.a = 1};

// A rectangle (left, top, right, bottom) of terms; edges may come out swapped.
struct Shape {
    Term left, top, right, bottom;

    constexpr Rect at(const Measures& m) const
    {
        return {left.at(m), top.at(m), right.at(m), bottom.at(m)};
    }
};

// How far the edge runs. The halves round up so that an odd width or height is covered to its
// last line; the squares and triangles run to the longer side so that they fill portrait
// screens too. On even landscape screens these are W div 2, H div 2 and W.
enum class Extent { Width, Height, HalfWidthUp, HalfHeightUp, LongerSide };

int LimitOf(Extent e, int w, int h)
{
    switch (e) {
    case Extent::Width:
        return w;
    case Extent::Height:
        return h;
    case Extent::HalfWidthUp:
        return w - w / 2;
    case Extent::HalfHeightUp:
        return h - h / 2;
    case Extent::LongerSide:
        return std::max(w, h);
    }
    return w;
}

// Variants are numbered from 1; a number outside the table (never drawn by an effect) takes
// the first row rather than reading past the table.
template <typename Row, size_t N>
const Row& VariantRow(const std::array<Row, N>& table, int variant)
{
    assert(variant >= 1 && size_t(variant) <= N);
    return table[size_t(std::clamp<int>(variant, 1, int(N)) - 1)];
}

// ---- Outward wipes: bands that open from the centre lines.

struct OutwardVariant {
    Extent limit;
    int bands; // how many of the shapes below are drawn
    std::array<Shape, 2> shapes;
};

constexpr Shape verticalBand{HalfW - P, Zero, HalfW + P, H};
constexpr Shape horizontalBand{Zero, HalfH - P, W, HalfH + P};

constexpr std::array<OutwardVariant, 3> outwardVariants{{
    {Extent::HalfWidthUp, 1, {verticalBand}},
    {Extent::HalfHeightUp, 1, {horizontalBand}},
    {Extent::HalfHeightUp, 2, {verticalBand, horizontalBand}},
}};

// ---- Move-ins: the new picture slides in from an edge over the old one.

struct MoveInVariant {
    Extent limit;
    Shape from; // on the next screen
    Shape to;   // on the screen, of the same size
};

constexpr std::array<MoveInVariant, 4> moveInVariants{{
    {Extent::Width, {W - P, Zero, W, H}, {Zero, Zero, P, H}},  // from the left edge
    {Extent::Width, {Zero, Zero, P, H}, {W - P, Zero, W, H}},  // from the right edge
    {Extent::Height, {Zero, H - P, W, H}, {Zero, Zero, W, P}}, // from the top edge
    {Extent::Height, {Zero, Zero, W, P}, {Zero, H - P, W, H}}, // from the bottom edge
}};

// ---- Wipes: a band sweeping across, a square from a corner, a triangle from an edge.

struct WipeVariant {
    Extent limit;
    bool backwards; // the shape's position runs from the end down to 0
    Shape shape;
};

constexpr Shape rowBand{Zero, P, W, P + A};
constexpr Shape columnBand{P, Zero, P + A, H};

constexpr std::array<WipeVariant, 10> wipeVariants{{
    {Extent::Height, false, rowBand},                  // down from the top
    {Extent::Height, true, rowBand},                   // up from the bottom
    {Extent::Width, false, columnBand},                // right from the left edge
    {Extent::Width, true, columnBand},                 // left from the right edge
    {Extent::LongerSide, false, {Zero, Zero, P, P}},   // square, top-left corner
    {Extent::LongerSide, false, {Zero, H - P, P, H}},  // bottom-left corner
    {Extent::LongerSide, false, {W - P, Zero, W, P}},  // top-right corner
    {Extent::LongerSide, false, {W - P, H - P, W, H}}, // bottom-right corner
    // Triangles: the edges cross at the middle line, and the swapped rectangle then fills
    // outward from it.
    {Extent::LongerSide, false, {Zero, H - P, P, P}}, // from the left edge
    {Extent::LongerSide, false, {W - P, Zero, P, P}}, // from the top edge
}};

// ---- Shared by the three families.

void StartMovingEdge(Transition& t, const EffectParams& p, Extent end)
{
    EffectState& s = t.state;
    s.amount = std::max(p.amount, 1);
    s.movingEdge.variant = p.variant;
    s.movingEdge.position = -s.amount;
    s.movingEdge.end = LimitOf(end, s.width, s.height);
}

// The common end test and advance of the moving edge: false when the transition is over.
bool AdvanceEdge(Transition& t)
{
    EffectState& s = t.state;
    if (s.movingEdge.position >= s.movingEdge.end)
        return false;
    s.movingEdge.position += s.amount;
    return true;
}

Measures MeasuresAt(const EffectState& s, int position)
{
    return {position, s.width, s.height, s.amount};
}

// The pieces of r outside cut: the rows above and below it, and the parts left and right of
// it beside it (empty pieces included).
std::array<Rect, 4> Outside(const Rect& r, const Rect& cut)
{
    const Rect b = cut.intersected(r);
    if (b.isEmpty())
        return {r, Rect{}, Rect{}, Rect{}};
    return {Rect{r.left, r.top, r.right, b.top}, Rect{r.left, b.bottom, r.right, r.bottom},
            Rect{r.left, b.top, b.left, b.bottom}, Rect{b.right, b.top, r.right, b.bottom}};
}

// Copies the rectangle now, leaving out the given rectangles (already on the screen, copied from
// the same picture). The screen ends up exactly as if the whole rectangle had been copied, at
// a fraction of the cost, and nothing is sent to the screen twice.
void RevealNew(Transition& t, const Rect& now, std::span<const Rect> shown)
{
    const Rect n = now.normalized().intersected(t.screen.bounds());
    if (n.isEmpty())
        return;
    std::vector<Rect> pieces{n};
    for (const Rect& cut : shown) {
        std::vector<Rect> rest;
        for (const Rect& piece : pieces)
            for (const Rect& part : Outside(piece, cut.normalized()))
                if (!part.isEmpty())
                    rest.push_back(part);
        pieces.swap(rest);
    }
    for (const Rect& piece : pieces)
        t.Reveal(piece);
}

void OutwardWipeStart(Transition& t, const EffectParams& p)
{
    StartMovingEdge(t, p, VariantRow(outwardVariants, p.variant).limit);
}

bool OutwardWipeStep(Transition& t)
{
    if (!AdvanceEdge(t))
        return false;
    const EffectState& s = t.state;
    const int position = s.movingEdge.position;
    const OutwardVariant& v = VariantRow(outwardVariants, s.movingEdge.variant);
    const Measures now = MeasuresAt(s, position);
    const Measures before = MeasuresAt(s, position - s.amount);
    const bool first = position == 0;
    // A band grows from the last one, and where the bands cross, the other band has revealed
    // the picture already: this tick (drawn first) or before.
    for (int i = 0; i < v.bands; ++i) {
        std::vector<Rect> shown;
        if (!first)
            shown.push_back(v.shapes[size_t(i)].at(before));
        for (int j = 0; j < v.bands; ++j)
            if (j < i)
                shown.push_back(v.shapes[size_t(j)].at(now));
            else if (j > i && !first)
                shown.push_back(v.shapes[size_t(j)].at(before));
        RevealNew(t, v.shapes[size_t(i)].at(now), shown);
    }
    return true;
}

void MoveInStart(Transition& t, const EffectParams& p)
{
    StartMovingEdge(t, p, VariantRow(moveInVariants, p.variant).limit);
}

bool MoveInStep(Transition& t)
{
    if (!AdvanceEdge(t))
        return false;
    EffectState& s = t.state;
    // The last tick shows the picture exactly in place.
    s.movingEdge.position = std::min(s.movingEdge.position, s.movingEdge.end);
    const MoveInVariant& v = VariantRow(moveInVariants, s.movingEdge.variant);
    const Measures m = MeasuresAt(s, s.movingEdge.position);
    // The whole visible part moves, so all of it is copied every tick.
    t.screen.copyFrom(t.nextScreen, v.from.at(m), v.to.at(m));
    return true;
}

void WipeStart(Transition& t, const EffectParams& p)
{
    StartMovingEdge(t, p, VariantRow(wipeVariants, p.variant).limit);
}

bool WipeStep(Transition& t)
{
    if (!AdvanceEdge(t))
        return false;
    const EffectState& s = t.state;
    const int position = s.movingEdge.position;
    const WipeVariant& v = VariantRow(wipeVariants, s.movingEdge.variant);
    auto shapeAt = [&](int pos) {
        return v.shape.at(MeasuresAt(s, v.backwards ? s.movingEdge.end - pos : pos));
    };
    // What the shapes at the earlier positions revealed: a square holds all of them, but the
    // first half of a triangle narrows as it widens, and a band moves on. The latest first, so
    // that what is left comes out as a few whole strips.
    std::vector<Rect> shown;
    for (int earlier = position - s.amount; earlier >= 0; earlier -= s.amount)
        shown.push_back(shapeAt(earlier));
    RevealNew(t, shapeAt(position), shown);
    return true;
}

} // namespace

extern const Family OutwardWipesFamily{OutwardWipeStart, OutwardWipeStep};
extern const Family MoveInsFamily{MoveInStart, MoveInStep};
extern const Family WipesFamily{WipeStart, WipeStep};
