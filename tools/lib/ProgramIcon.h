#pragma once

#include <QImage>

namespace artwork {

// The program icon, a framed photograph of mountains under a low sun, drawn on a 32 x 32
// grid and rendered at size x size pixels (transparent around the frame). At 32 it is the
// saver's own icon; the larger sizes serve the desktop's icon theme.
QImage programIcon(int size);

} // namespace artwork
