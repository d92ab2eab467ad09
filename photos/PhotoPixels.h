#pragma once

#include <QImage>
#include <QSize>

// A 32-bit RGB image (contents undefined) whose pixel memory comes from, and goes back to when
// the image's last copy is gone, a small store of blocks kept for the next photograph. Fresh
// memory of tens of megabytes is paid for again in page faults by every photograph (on some
// systems a tenth of a second for one), and reused blocks keep the show's memory flat. The store
// keeps the two largest blocks given back; the others are freed. Null when memory runs out. Any
// thread may make or drop these images.
QImage PhotoPixels(QSize size);
