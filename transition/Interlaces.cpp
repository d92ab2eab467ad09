// Interlaces: two-pixel bands every sixth line in three passes (offsets 0, 2 and 4 from the
// starting edge), amount bands per tick, so the picture shows through a grating that closes.
// Rows or columns, forward or backward: both follow from the step code.
#include "transition/Families.h"

namespace {
constexpr int BandThickness = 2;
constexpr int BandSpacing = 6;
constexpr int LastPass = 2;

struct InterlaceGeometry {
    bool columns;  // bands are columns (otherwise rows)
    int direction; // +1 from the near edge forward, -1 from the far edge backward
};

InterlaceGeometry GeometryOf(StepCode code)
{
    using S = StepCode;
    return {code == S::InterlaceRight || code == S::InterlaceLeft,
            (code == S::InterlaceDown || code == S::InterlaceRight) ? 1 : -1};
}

// The first band of a pass: a forward pass starts at its offset from line 0, a backward one
// at the same offset back from the line count (pass 0's first band lies just beyond the far
// edge).
int PassStart(InterlaceGeometry g, int pass, int lines)
{
    return g.direction > 0 ? BandThickness * pass : lines - BandThickness * pass;
}

// Whether the band at pos still belongs to its pass. A backward pass runs while the band
// still touches the screen, so that with an odd number of lines the band at -1 reveals
// line 0 (with an even number the bands sit on even lines and the last one is at 0).
bool PassGoesOn(InterlaceGeometry g, int pos, int lines)
{
    return g.direction > 0 ? pos < lines : pos + BandThickness > 0;
}

Rect Band(InterlaceGeometry g, int pos, int width, int height)
{
    if (g.columns)
        return {pos, 0, pos + BandThickness, height};
    return {0, pos, width, pos + BandThickness};
}

void Start(Transition& t, const EffectParams&)
{
    EffectState& s = t.state;
    EffectState::Interlace& il = s.interlace;
    const InterlaceGeometry g = GeometryOf(t.code);
    il.lineCount = g.columns ? s.width : s.height;
    il.pass = 0;
    il.band = PassStart(g, il.pass, il.lineCount);
}

bool Step(Transition& t)
{
    EffectState& s = t.state;
    EffectState::Interlace& il = s.interlace;
    const InterlaceGeometry g = GeometryOf(t.code);
    // A finished pass hands over to the next one within the same tick; only the end of the
    // last pass ends the transition (a pass with no band at all on a tiny screen is skipped).
    while (!PassGoesOn(g, il.band, il.lineCount)) {
        if (il.pass >= LastPass)
            return false;
        ++il.pass;
        il.band = PassStart(g, il.pass, il.lineCount);
    }
    for (int i = 0; i < s.amount && PassGoesOn(g, il.band, il.lineCount); ++i) {
        t.Reveal(Band(g, il.band, s.width, s.height));
        il.band += g.direction * BandSpacing;
    }
    return true;
}
} // namespace

extern const Family InterlacesFamily{Start, Step};
