#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace artwork {

// Writes bytes to path, creating its folder; throws std::runtime_error on failure.
void writeOutputFile(const QString& path, const QByteArray& bytes);

// PNG bytes of an image (written through Qt, so equal input gives equal bytes).
QByteArray encodePng(const QImage& image);

} // namespace artwork
