#pragma once

#include "photos/PhotoFormat.h"

#include <QByteArray>
#include <QDateTime>

// What a photograph's EXIF data says about showing it.
struct PhotoExif {
    int orientation = 0; // 1..8 (see PhotoOrientation.h); 0 when the file records none
    QDateTime taken;     // DateTimeOriginal, else DateTime, local time; invalid when neither
};

// The EXIF data of a file of the given format, read by libexif from where the format keeps it: a
// JPEG's APP1 segment, a PNG's eXIf chunk, a WebP's EXIF chunk, a TIFF's first directory (when
// it lies in the file's first 64 KiB, the most libexif reads). Nothing for the other formats or
// for data libexif cannot make sense of.
PhotoExif ReadPhotoExif(const QByteArray& file, PhotoFormat format);
