/*
 * Tells a picture's format by comparing its first bytes with known signatures; a head too short
 * for a signature does not match it.
 */
#include "photos/PhotoFormat.h"

PhotoFormat SniffPhotoFormat(const QByteArray& head)
{
    const auto starts = [&](const char* magic, int at = 0) {
        return head.mid(at).startsWith(QByteArray(magic));
    };
    if (starts("\xFF\xD8\xFF"))
        return PhotoFormat::Jpeg;
    if (starts("\x89PNG\r\n\x1A\n"))
        return PhotoFormat::Png;
    if (starts("RIFF") && starts("WEBP", 8))
        return PhotoFormat::WebP;
    if (starts("BM") && head.size() >= 14)
        return PhotoFormat::Bmp;
    if (starts("GIF87a") || starts("GIF89a"))
        return PhotoFormat::Gif;
    // QByteArray(magic) would stop at a zero byte, so that one is compared by index.
    if (starts("II*") && head.size() >= 4 && head[3] == 0)
        return PhotoFormat::Tiff;
    if (starts("MM") && head.size() >= 4 && head[2] == 0 && head[3] == '*')
        return PhotoFormat::Tiff;
    return PhotoFormat::None;
}
