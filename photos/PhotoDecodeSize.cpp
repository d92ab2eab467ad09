#include "photos/PhotoDecodeSize.h"

#include "photos/PhotoOrientation.h"

#include <turbojpeg.h>

namespace {

// The screen in the stored picture's orientation.
QSize StoredScreen(QSize screen, int orientation)
{
    return OrientationSwapsSides(orientation) ? screen.transposed() : screen;
}

} // namespace

QSize JpegDecodeSize(QSize stored, QSize screen, int orientation)
{
    const QSize need = StoredScreen(screen, orientation);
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

QSize CoveringSize(QSize stored, QSize screen, int orientation)
{
    const QSize need = StoredScreen(screen, orientation);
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
