#pragma once

#include "photos/PhotoFraming.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <optional>

// Decodes a JPEG file's bytes with TurboJPEG at the size JpegDecodeSize gives for the fit,
// straight into a 32-bit RGB image, as stored (not yet upright). Nothing when the picture is in a
// colour space TurboJPEG does not turn into RGB (CMYK): another reader must take it. Throws
// PhotoError when the data cannot be decoded, is cut short (TurboJPEG's warning that the data ended
// early counts as an error, so no half-grey picture is shown), or would take more than maxBytes
// decoded; that is decided from the header, before the picture is allocated.
std::optional<QImage> DecodeJpegForScreen(const QByteArray& file, QSize screen, PhotoFit fit,
                                          int orientation, qint64 maxBytes);
