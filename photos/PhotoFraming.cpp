/*
 * Works out where a photograph goes on the screen, then draws it there and fills what it leaves
 * uncovered. The two kept-aspect fits compute a centred rectangle, while the third stretches the
 * picture or places it at its own size.
 */
#include "photos/PhotoFraming.h"

#include "photos/PhotoBackdrop.h"

#include <algorithm>

namespace {

// a * b / c rounded to the nearest, for positive values.
int Scaled(qint64 a, qint64 b, qint64 c) { return int((2 * a * b + c) / (2 * c)); }

Rect Centred(int w, int h, int sw, int sh)
{
    const int x = (sw - w) / 2, y = (sh - h) / 2;
    return {x, y, x + w, y + h};
}

// The photograph's place when it fits inside the screen, or when it covers it.
Rect Inside(int pw, int ph, int sw, int sh)
{
    // Compares the aspect ratios without dividing, in 64 bits. For 4000 x 3000 on 1920 x 1080,
    // 4,320,000 < 5,760,000, so the height decides: 1440 x 1080 at x = 240. The clamp keeps a very
    // thin picture at least one pixel wide or high.
    if (qint64(pw) * sh >= qint64(ph) * sw)
        return Centred(sw, std::clamp(Scaled(ph, sw, pw), 1, sh), sw, sh);
    return Centred(std::clamp(Scaled(pw, sh, ph), 1, sw), sh, sw, sh);
}

Rect Covering(int pw, int ph, int sw, int sh)
{
    // The same photograph becomes 1920 x 1440 at y = -180, losing 180 rows at the top and bottom.
    if (qint64(pw) * sh >= qint64(ph) * sw)
        return Centred(std::max(Scaled(pw, sh, ph), sw), sh, sw, sh);
    return Centred(sw, std::max(Scaled(ph, sw, pw), sh), sw, sh);
}

} // namespace

void FramePhoto(const QImage& photo, Bitmap& screen, PhotoFit fit, bool backdrop, bool stretchToFit,
                bool randomPosition, const FramingRandom& random)
{
    const int sw = screen.width(), sh = screen.height();
    const int pw = photo.width(), ph = photo.height();
    if (photo.isNull() || sw <= 0 || sh <= 0) {
        screen.fill(qRgb(0, 0, 0));
        return;
    }
    const Bitmap source(photo); // shares the pixels of a 32-bit RGB photograph
    switch (fit) {
    case PhotoFit::Whole: {
        const Rect at = Inside(pw, ph, sw, sh);
        screen.drawScaled(source, at);
        if (backdrop)
            DrawBackdrop(source.image(), screen, at);
        else
            screen.fillOutside(at, qRgb(0, 0, 0));
        return;
    }
    case PhotoFit::Fill:
        screen.drawScaled(source, Covering(pw, ph, sw, sh));
        return;
    case PhotoFit::AsBuiltIn:
        break;
    }
    if (stretchToFit || pw > sw || ph > sh) {
        screen.drawScaled(source, screen.bounds());
        return;
    }
    Rect at{0, 0, pw, ph};
    if (randomPosition && random) {
        // Past the stretch test the photograph fits, so neither range is negative.
        const int x = random(sw - pw);
        const int y = random(sh - ph);
        at = at.translated(x, y);
    }
    screen.fillOutside(at, qRgb(0, 0, 0));
    screen.drawScaled(source, at);
}
