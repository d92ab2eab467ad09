#pragma once

#include "photos/PhotoFraming.h"

#include <QSize>

// The sizes a photograph is decoded at for a screen: no more pixels than the fit needs. Filling
// the screen (and the built-in pictures' placement, which stretches a large photograph over it)
// needs a picture that covers the screen; the whole photograph needs only the place it takes on
// the screen (a portrait photograph on a landscape screen: the screen's height, not its width).
// All take the stored picture's size and its orientation (see PhotoOrientation.h); the screen is
// upright.

// The size TurboJPEG decodes a JPEG at: the smallest of its scale factors up to 1/1 whose result
// still covers what the fit needs (both sides at least as large, once upright); 1/1 when none
// does.
QSize JpegDecodeSize(QSize stored, QSize screen, int orientation, PhotoFit fit = PhotoFit::Fill);

// The stored picture's size scaled down, aspect kept, to the smallest size that covers what the
// fit needs once upright (sides rounded up); the stored size when it does not cover it.
QSize CoveringSize(QSize stored, QSize screen, int orientation, PhotoFit fit = PhotoFit::Fill);

// Whether a picture of the stored size may be decoded when its reader allocates the given bytes
// for it: those must stay within maxBytes, and the picture may have no more pixels than the
// smallest JPEG scale (1/8 of each side) would turn into a picture within maxBytes, so that no
// reader is asked to work through billions of pixels to make a small one.
bool WithinDecodeLimit(QSize stored, qint64 allocatedBytes, qint64 maxBytes);
