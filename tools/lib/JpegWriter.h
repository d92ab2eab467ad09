#pragma once

#include <QByteArray>
#include <QImage>

namespace artwork {

// Encodes a picture as a baseline JFIF file (4:2:0 chroma subsampling, accurate DCT).
// Throws std::runtime_error when the encoder fails.
QByteArray encodeJpeg(const QImage& image, int quality);

} // namespace artwork
