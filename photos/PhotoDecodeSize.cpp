#include "photos/PhotoDecodeSize.h"

#include "photos/PhotoOrientation.h"

#include <turbojpeg.h>

namespace {

// What the fit needs of the picture, in the stored picture's orientation: the screen, or for the
// whole photograph the place it takes inside the screen (sides rounded up).
QSize StoredNeed(QSize stored, QSize screen, int orientation, PhotoFit fit)
{
    const bool swapped = OrientationSwapsSides(orientation);
    if (fit != PhotoFit::Whole || stored.isEmpty() || screen.isEmpty())
        return swapped ? screen.transposed() : screen;
    const QSize upright = swapped ? stored.transposed() : stored;
    const qint64 pw = upright.width(), ph = upright.height();
    const qint64 sw = screen.width(), sh = screen.height();
    const QSize inside = pw * sh >= ph * sw ? QSize(int(sw), int((ph * sw + pw - 1) / pw))
                                            : QSize(int((pw * sh + ph - 1) / ph), int(sh));
    return swapped ? inside.transposed() : inside;
}

} // namespace

QSize JpegDecodeSize(QSize stored, QSize screen, int orientation, PhotoFit fit)
{
    const QSize need = StoredNeed(stored, screen, orientation, fit);
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    QSize best = stored;
    for (int i = 0; factors && i < count; ++i) {
        const tjscalingfactor f = factors[i];
        if (f.num > f.denom)
            continue;
        const QSize scaled(TJSCALED(stored.width(), f), TJSCALED(stored.height(), f));
        if (scaled.width() >= need.width() && scaled.height() >= need.height() &&
            qint64(scaled.width()) * scaled.height() < qint64(best.width()) * best.height())
            best = scaled;
    }
    return best;
}

QSize CoveringSize(QSize stored, QSize screen, int orientation, PhotoFit fit)
{
    const QSize need = StoredNeed(stored, screen, orientation, fit);
    const qint64 w = stored.width(), h = stored.height();
    if (w < need.width() || h < need.height() || need.isEmpty())
        return stored;
    // The scale is the larger of the two sides' ratios; the other side is rounded up.
    if (qint64(need.width()) * h >= qint64(need.height()) * w)
        return QSize(need.width(), int((h * need.width() + w - 1) / w));
    return QSize(int((w * need.height() + h - 1) / h), need.height());
}

bool WithinDecodeLimit(QSize stored, qint64 allocatedBytes, qint64 maxBytes)
{
    const qint64 pixels = qint64(stored.width()) * stored.height();
    return allocatedBytes <= maxBytes && pixels <= 64 * (maxBytes / 4);
}
