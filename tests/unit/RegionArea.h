// Pixel counts of rectangles and regions, for tests that compare what was sent with what
// changed.
#pragma once

#include <QRegion>

#include <vector>

// The pixels a region covers, each once.
inline qint64 Area(const QRegion& region)
{
    qint64 area = 0;
    for (const QRect& r : region)
        area += qint64(r.width()) * r.height();
    return area;
}

// The pixels of a list of rectangles, overlaps counted as often as they come.
inline qint64 Area(const std::vector<QRect>& rects)
{
    qint64 area = 0;
    for (const QRect& r : rects)
        area += qint64(r.width()) * r.height();
    return area;
}

inline QRegion Union(const std::vector<QRect>& rects)
{
    QRegion region;
    for (const QRect& r : rects)
        region += r;
    return region;
}
