#pragma once

#include "common/Bitmap.h"

#include <QString>
#include <stdexcept>

struct PictureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Decodes the JPEG file into the top-left corner of target (32-bit RGB), straight into the
// target's pixels when the picture has the target's size; a larger picture is cut to the
// target, a smaller one leaves the rest of target black. Throws PictureError when the
// file cannot be read or decoded.
void DecodeJpegInto(const QString& fileName, Bitmap& target);
