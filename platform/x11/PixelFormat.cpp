/*
 * Turns the X server's description of a visual into the numbers needed to pack pixels. FormatFor
 * finds the visual for its colour masks and the pixmap format of the same depth for pixel size and
 * padding, and gives nothing if either is unsuitable.
 */
#include "platform/x11/PixelFormat.h"

#include <QSysInfo>

#include <algorithm>

namespace {
// The result points into the connection's setup data, so it must not be freed and is valid only
// while the connection is open.
const xcb_visualtype_t* FindVisual(const xcb_setup_t* setup, xcb_visualid_t visual,
                                   std::uint8_t depth)
{
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem; xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem;
             xcb_depth_next(&depths)) {
            if (depths.data->depth != depth)
                continue;
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
                 xcb_visualtype_next(&visuals))
                if (visuals.data->visual_id == visual)
                    return visuals.data;
        }
    }
    return nullptr;
}

} // namespace

bool PixelFormat::takesRgb32AsIs() const
{
    // A mask of 0xff0000 gives shift 16 and max 0xff, which is what red needs here; a 5-bit
    // channel fails on max.
    const auto eightBits = [](const Channel& c, unsigned shift) {
        return c.shift == shift && c.max == 0xffu;
    };
    return eightBits(red, 16) && eightBits(green, 8) && eightBits(blue, 0) && bytesPerPixel == 4 &&
           msbFirst == (QSysInfo::ByteOrder == QSysInfo::BigEndian);
}

std::optional<PixelFormat> FormatFor(xcb_connection_t* connection, xcb_visualid_t visualId,
                                     std::uint8_t depth)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_visualtype_t* visual = FindVisual(setup, visualId, depth);
    if (visual == nullptr || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR)
        return std::nullopt;
    const xcb_format_t* formats = xcb_setup_pixmap_formats(setup);
    const int formatCount = xcb_setup_pixmap_formats_length(setup);
    // Depth and pixel size differ: depth 24 is commonly stored in 32 bits per pixel.
    const auto* format = std::find_if(formats, formats + formatCount,
                                      [depth](const xcb_format_t& f) { return f.depth == depth; });
    // Pixels and padding must be whole bytes, because rows are packed and measured in bytes.
    if (format == formats + formatCount || format->bits_per_pixel % 8 != 0 ||
        format->bits_per_pixel == 0 || format->bits_per_pixel > 32 || format->scanline_pad % 8 != 0)
        return std::nullopt;
    // Shifting a 32-bit value by 32 is undefined, hence the separate case. With 8-bit masks
    // covering the low 24 bits, depth 32 leaves a filler of 0xff000000 and depth 24 leaves 0.
    const std::uint32_t depthBits = depth >= 32 ? 0xffffffffu : (1u << depth) - 1;
    const std::uint32_t colourBits = visual->red_mask | visual->green_mask | visual->blue_mask;
    return PixelFormat{Channel(visual->red_mask),
                       Channel(visual->green_mask),
                       Channel(visual->blue_mask),
                       depthBits & ~colourBits,
                       format->bits_per_pixel / 8,
                       format->scanline_pad,
                       setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST,
                       depth};
}
