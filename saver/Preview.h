#pragma once

#include "common/ProductFacts.h"

#include <QImage>

// The preview mode: a slow slideshow of the twenty thumbnails drawn into the desktop's small
// preview window (another program's window), until that window disappears.

// What the preview loop needs of the outside world: the host window and the passage of time.
class PreviewHost
{
public:
    virtual ~PreviewHost() = default;
    virtual bool isVisible() = 0;
    virtual void draw(const QImage& thumbnail) = 0; // unscaled at (0, 0), clipped by the window
    virtual void dispatchPending() = 0;
    virtual void sleep(int milliseconds) = 0;
};

// The order and pace of the thumbnails, one for each picture: 1, 2, ..., 20, 1, 2, ..., each
// for 200 passes.
class ThumbnailCycle
{
public:
    static constexpr int kPassesPerThumbnail = 200;

    int thumbnail() const { return thumbnail_; }

    // Counts one pass; true when it moved on to the next thumbnail, which is then due.
    bool pass();

private:
    int thumbnail_ = 1;
    int passCounter_ = 1;
};

inline constexpr int kPreviewPassMilliseconds = 10;
// The wait for the host window gives up after this many tests, one pass apart (about 30 s),
// so a window id that names nothing does not keep a process alive for ever.
inline constexpr int kHostWaitTests = 3000;

enum class PreviewEnd {
    HostGone,             // the host window was hidden or destroyed: the normal end
    HostNeverVisible,     // the wait for the host window gave up
    ThumbnailUnavailable, // a thumbnail could not be unpacked or loaded
};

// Waits for the host window, shows thumbnail 1 at once and then the next one every 200 passes
// of 10 ms, until the host window is no longer visible. Each thumbnail is unpacked to
// TempDir() + "resldtmp.bmp", loaded and deleted again just before it is drawn; the file never
// outlives that step.
PreviewEnd RunPreview(PreviewHost& host);

// The same loop on the X window with this id, on the display in $DISPLAY.
PreviewEnd RunPreview(unsigned long hostWindow);
