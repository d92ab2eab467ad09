#pragma once

#include "photos/PhotoFraming.h"

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>
#include <stdexcept>
#include <string>

// A photograph ready to be framed: upright, in 32-bit RGB, no larger than the fit on a screen of
// the size asked for needs (see PhotoDecodeSize.h), and when it was taken.
struct DecodedPhoto {
    QImage image;    // Format_RGB32, upright
    QDateTime taken; // EXIF DateTimeOriginal, else DateTime; invalid when none
};

// A file that cannot be shown, and why.
struct PhotoError : std::runtime_error {
    enum class Reason {
        Unreadable, // the file cannot be opened or read
        NotAnImage, // its first bytes are those of no format the show reads
        Damaged,    // a picture of such a format, but cut short or corrupt
        TooLarge,   // the file, or the picture decoded, would take more than the limit
    };
    PhotoError(Reason why, const std::string& what) : std::runtime_error(what), reason(why) {}
    Reason reason;
};

// Decodes the photograph at path for a fit on a screen of the given size (Fill, the default, is
// enough for any fit; see PhotoDecodeSize.h): a JPEG by TurboJPEG at a reduced scale and a WebP
// by libwebp at the reduced size, both straight into the image, the other formats (PNG, BMP,
// GIF's first frame, TIFF, an animated WebP's first frame) by Qt's image reader at a reduced
// size; then turned upright as its EXIF orientation says (applied once, whichever reader). Neither
// the file nor the picture its reader allocates may take more than maxBytes, nor may the picture be
// beyond what WithinDecodeLimit allows: a picture whose header says so is refused before anything
// is allocated for it. Qt's allocation limit, which is process-wide, is set to maxBytes (in whole
// MiB, rounded up). Throws PhotoError. Safe to call from any thread.
DecodedPhoto DecodePhoto(const QString& path, QSize screen, qint64 maxBytes,
                         PhotoFit fit = PhotoFit::Fill);
