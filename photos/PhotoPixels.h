#pragma once

#include <QImage>
#include <QSize>

// A 32-bit RGB image (contents undefined) whose pixel memory comes from, and goes back to when
// the image's last copy is gone, a block kept for the next photograph. Fresh memory of tens of
// megabytes is paid for again in page faults by every photograph (on some systems a tenth of a
// second for one), and a reused block keeps the show's memory flat. One block is kept, the
// largest given back: a photograph turned upright takes two blocks for a moment (the stored
// picture and the turned one), and keeping both would hold twice the memory for good. Null when
// memory runs out. Any thread may make or drop these images.
QImage PhotoPixels(QSize size);

// The bytes of the blocks kept for the next photograph (none in use).
qint64 PhotoPixelsKeptBytes();
