// Interlaces: two-pixel bands every sixth line in three passes (offsets 0, 2 and 4 from the
// starting edge), Amount bands per tick, so the picture shows through a grating that closes.
// Rows or columns, forward or backward: both follow from the step code (23 rows forward,
// 24 rows backward, 25 columns forward, 26 columns backward).
#include "transition/Families.h"
#include "transition/TransitionEngine.h"

namespace {
constexpr int BandThickness = 2;
constexpr int BandSpacing = 6;
constexpr int LastPass = 2;

struct InterlaceGeometry {
    bool columns;  // bands are columns (otherwise rows)
    int direction; // +1 from the near edge forward, -1 from the far edge backward
};

InterlaceGeometry GeometryOf(std::uint8_t stepCode)
{
    return {stepCode == 25 || stepCode == 26, (stepCode == 23 || stepCode == 25) ? 1 : -1};
}

// The first band of a pass: a forward pass starts at its offset from line 0, a backward one
// at the same offset back from limit (pass 0's first band lies just beyond the far edge).
int PassStart(InterlaceGeometry g, int pass, int limit)
{
    return g.direction > 0 ? BandThickness * pass : limit - BandThickness * pass;
}

// Whether the band at pos still belongs to its pass. A backward pass runs while the band
// still touches the screen, so that with an odd number of lines the band at -1 reveals
// line 0 (with an even number the bands sit on even lines and the last one is at 0).
bool PassGoesOn(InterlaceGeometry g, int pos, int limit)
{
    return g.direction > 0 ? pos < limit : pos + BandThickness > 0;
}

Rect Band(InterlaceGeometry g, int pos, int width, int height)
{
    if (g.columns)
        return {pos, 0, pos + BandThickness, height};
    return {0, pos, width, pos + BandThickness};
}
} // namespace

void InterlaceStart(TransitionEngine& engine, const QString& fileName, const EffectParams& p,
                    std::uint8_t stepCode)
{
    EffectState& s = engine.State;
    const InterlaceGeometry g = GeometryOf(stepCode);
    engine.PrepareTransition(fileName, p);
    s.Limit = g.columns ? s.Width : s.Height;
    s.Variant = 0;
    s.Pos = PassStart(g, s.Variant, s.Limit);
    engine.BeginTransition(stepCode, p.interval);
}

void InterlaceStep(TransitionEngine& engine)
{
    EffectState& s = engine.State;
    const InterlaceGeometry g = GeometryOf(engine.StepCode);
    // A finished pass hands over to the next one within the same tick; only the end of the
    // last pass ends the transition (a pass with no band at all on a tiny screen is skipped).
    while (!PassGoesOn(g, s.Pos, s.Limit)) {
        if (engine.TransitionOver(s.Variant >= LastPass))
            return;
        ++s.Variant;
        s.Pos = PassStart(g, s.Variant, s.Limit);
    }
    for (int i = 0; i < s.Amount && PassGoesOn(g, s.Pos, s.Limit); ++i) {
        engine.Reveal(Band(g, s.Pos, s.Width, s.Height));
        s.Pos += g.direction * BandSpacing;
    }
}
