// Wipes, outward wipes and move-ins: one or two rectangles that grow or move by Amount pixels
// per tick. The three families share the moving edge Pos (-A, 0, A, ... until it reaches
// Limit) and differ only in the rectangles they draw, which are given below as data.
#include "transition/Families.h"
#include "transition/TransitionEngine.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace {

// The measures a rectangle edge is made of.
struct Measures {
    int P;   // the edge's position this tick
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
    case Extent::Width: return w;
    case Extent::Height: return h;
    case Extent::HalfWidthUp: return w - w / 2;
    case Extent::HalfHeightUp: return h - h / 2;
    case Extent::LongerSide: return std::max(w, h);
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
    int bands;                   // how many of the shapes below are drawn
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
    Shape from;  // on copypic
    Shape to;    // on Image1, of the same size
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
    bool backwards;  // the shape's position runs from Limit down to 0
    Shape shape;
};

constexpr Shape rowBand{Zero, P, W, P + A};
constexpr Shape columnBand{P, Zero, P + A, H};

constexpr std::array<WipeVariant, 10> wipeVariants{{
    {Extent::Height, false, rowBand},                          // down from the top
    {Extent::Height, true, rowBand},                           // up from the bottom
    {Extent::Width, false, columnBand},                        // right from the left edge
    {Extent::Width, true, columnBand},                         // left from the right edge
    {Extent::LongerSide, false, {Zero, Zero, P, P}},           // square, top-left corner
    {Extent::LongerSide, false, {Zero, H - P, P, H}},          // bottom-left corner
    {Extent::LongerSide, false, {W - P, Zero, W, P}},          // top-right corner
    {Extent::LongerSide, false, {W - P, H - P, W, H}},         // bottom-right corner
    // Triangles: the edges cross at the middle line, and the swapped rectangle then fills
    // outward from it.
    {Extent::LongerSide, false, {Zero, H - P, P, P}},          // from the left edge
    {Extent::LongerSide, false, {W - P, Zero, P, P}},          // from the top edge
}};

// ---- Shared by the three families.

void StartMovingEdge(TransitionEngine& engine, const QString& fileName, const EffectParams& p,
                     std::uint8_t stepCode, Extent limit)
{
    engine.PrepareTransition(fileName, p);
    EffectState& s = engine.State;
    s.HalfWidth = s.Width / 2;
    s.HalfHeight = s.Height / 2;
    s.Amount = std::max(p.amount, 1);
    s.Variant = p.variant;
    s.Pos = -s.Amount;
    s.Limit = LimitOf(limit, s.Width, s.Height);
    engine.BeginTransition(stepCode, p.interval);
}

// The common end test and advance of the moving edge: false when the transition is over.
bool AdvanceEdge(TransitionEngine& engine)
{
    EffectState& s = engine.State;
    if (engine.TransitionOver(s.Pos >= s.Limit))
        return false;
    s.Pos += s.Amount;
    return true;
}

Measures MeasuresAt(const EffectState& s, int position)
{
    return {position, s.Width, s.Height, s.Amount};
}

// Copies the shape at this tick's position, leaving out what the shape at the previous tick's
// position (already on the screen, copied from the same picture) covers. The screen ends up
// exactly as if the whole shape had been copied, at a fraction of the cost.
void RevealGrowth(TransitionEngine& engine, const Shape& shape, const Measures& now,
                  const Measures* before)
{
    const Rect bounds = engine.Image1().bounds();
    const Rect n = shape.at(now).normalized().intersected(bounds);
    if (n.isEmpty())
        return;
    const Rect b = before ? shape.at(*before).normalized().intersected(n) : Rect{};
    if (b.isEmpty()) {
        engine.Reveal(n);
        return;
    }
    // n minus b: the rows above and below b, and the parts left and right of it beside b.
    engine.Reveal({n.left, n.top, n.right, b.top});
    engine.Reveal({n.left, b.bottom, n.right, n.bottom});
    engine.Reveal({n.left, b.top, b.left, b.bottom});
    engine.Reveal({b.right, b.top, n.right, b.bottom});
}

} // namespace

void OutwardWipeStart(TransitionEngine& engine, const QString& fileName, const EffectParams& p,
                      std::uint8_t stepCode)
{
    StartMovingEdge(engine, fileName, p, stepCode, VariantRow(outwardVariants, p.variant).limit);
}

void OutwardWipeStep(TransitionEngine& engine)
{
    if (!AdvanceEdge(engine))
        return;
    const EffectState& s = engine.State;
    const OutwardVariant& v = VariantRow(outwardVariants, s.Variant);
    const Measures now = MeasuresAt(s, s.Pos);
    const Measures before = MeasuresAt(s, s.Pos - s.Amount);
    const bool first = s.Pos == 0;
    for (int i = 0; i < v.bands; ++i)
        RevealGrowth(engine, v.shapes[size_t(i)], now, first ? nullptr : &before);
}

void MoveInStart(TransitionEngine& engine, const QString& fileName, const EffectParams& p,
                 std::uint8_t stepCode)
{
    StartMovingEdge(engine, fileName, p, stepCode, VariantRow(moveInVariants, p.variant).limit);
}

void MoveInStep(TransitionEngine& engine)
{
    if (!AdvanceEdge(engine))
        return;
    EffectState& s = engine.State;
    // The last tick shows the picture exactly in place.
    s.Pos = std::min(s.Pos, s.Limit);
    const MoveInVariant& v = VariantRow(moveInVariants, s.Variant);
    const Measures m = MeasuresAt(s, s.Pos);
    // The whole visible part moves, so all of it is copied every tick.
    engine.Image1().copyFrom(engine.copypic(), v.from.at(m), v.to.at(m));
}

void WipeStart(TransitionEngine& engine, const QString& fileName, const EffectParams& p,
               std::uint8_t stepCode)
{
    StartMovingEdge(engine, fileName, p, stepCode, VariantRow(wipeVariants, p.variant).limit);
}

void WipeStep(TransitionEngine& engine)
{
    if (!AdvanceEdge(engine))
        return;
    const EffectState& s = engine.State;
    const WipeVariant& v = VariantRow(wipeVariants, s.Variant);
    auto positionAt = [&](int pos) { return v.backwards ? s.Limit - pos : pos; };
    const Measures now = MeasuresAt(s, positionAt(s.Pos));
    const Measures before = MeasuresAt(s, positionAt(s.Pos - s.Amount));
    RevealGrowth(engine, v.shape, now, s.Pos == 0 ? nullptr : &before);
}
