#pragma once

#include <QByteArray>

// The kinds of picture file the show takes from the user's folders, told by their first bytes.
enum class PhotoFormat { None, Jpeg, Png, WebP, Bmp, Gif, Tiff };

// The format the file's first bytes (at least 12 of them, when the file has that many) say;
// None for anything else. The name plays no part: a JPEG called .png is a JPEG.
PhotoFormat SniffPhotoFormat(const QByteArray& head);
