#pragma once

#include <QImage>
#include <QImageIOHandler>

// A photograph's orientation as cameras record it: 1 upright, 2 mirrored left to right, 3 upside
// down, 4 mirrored top to bottom, 5 mirrored along the diagonal from the top-left, 6 to be turned
// a quarter clockwise, 7 mirrored along the other diagonal, 8 to be turned a quarter
// anticlockwise. Any other value is taken as upright.

// Whether the upright picture's width is the stored picture's height (5 to 8).
bool OrientationSwapsSides(int orientation);

// The orientation a Qt image reader reports as its transformation.
int OrientationFromTransformation(QImageIOHandler::Transformations transformation);

// The stored picture (32-bit RGB) turned and mirrored upright: mirrors in place (a copy when the
// pixels are shared), quarter turns into a new image of PhotoPixels.
QImage OrientUpright(QImage stored, int orientation);
