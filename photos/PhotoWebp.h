#pragma once

#include "photos/PhotoFraming.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <optional>

// Decodes a WebP file's bytes with libwebp, scaled as it decodes to the size CoveringSize gives
// for the fit, straight into a 32-bit RGB image, as stored (not yet upright); transparent parts
// over black. Nothing for an animation: another reader must take its first frame. Throws
// PhotoError when the data cannot be decoded or is cut short, or would take more than maxBytes
// decoded (a lossless picture is decoded whole before it is scaled); that is decided from the
// header, before the picture is allocated.
std::optional<QImage> DecodeWebpForScreen(const QByteArray& file, QSize screen, PhotoFit fit,
                                          int orientation, qint64 maxBytes);
