#pragma once

#include "common/Rect.h"

#include <QImage>

// Scales the whole of src (32-bit RGB) onto the rectangle `to` of dst (32-bit RGB, same format),
// writing straight into dst's pixels with a bilinear filter.
// Parts of `to` outside dst are cut off; nothing else of dst changes.
void ScaleInto(const QImage& src, QImage& dst, const Rect& to);
