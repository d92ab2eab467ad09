#pragma once

#include "common/ProductFacts.h"

#include <QImage>

// The preview mode: a slow slideshow of the twenty thumbnails drawn into the desktop's small
// preview window (another program's window), until that window disappears.

// What the preview loop needs of the outside world: the host window and the passage of time.
class PreviewHost {
public:
    enum class State {
        Gone,    // no such window (never was, or destroyed), or nothing to draw for any more
        Hidden,  // the window exists but is not shown
        Visible, // the window is shown
    };

    virtual ~PreviewHost() = default;
    virtual State state() = 0;
    virtual void draw(const QImage& thumbnail) = 0; // unscaled at (0, 0), clipped by the window
    // Waits until the host window may have been mapped, hidden or destroyed (true: the loop asks
    // state() again) or until `milliseconds` have passed (false).
    virtual bool waitForChange(int milliseconds) = 0;
    // A steady clock, in milliseconds.
    virtual qint64 now() = 0;
};

// The order of the thumbnails: 1, 2, ..., 20, 1, 2, ...
class ThumbnailCycle {
public:
    int thumbnail() const { return thumbnail_; }
    void next() { thumbnail_ = thumbnail_ % kPictureCount + 1; }

private:
    int thumbnail_ = 1;
};

// Each thumbnail stays for 200 passes of 10 ms. The loop does not wake for every pass: it sleeps
// until the next change is due or the host window changes, whichever comes first.
inline constexpr int kPreviewPassMilliseconds = 10;
inline constexpr int kPassesPerThumbnail = 200;
inline constexpr int kThumbnailMilliseconds = kPassesPerThumbnail * kPreviewPassMilliseconds;
// The wait for a host window that exists but is not shown gives up after this many tests, at most
// a pass apart (about 30 s), so that a window that is never shown does not keep a process (and
// the single-instance lock) for ever.
inline constexpr int kHostWaitTests = 3000;

enum class PreviewEnd {
    HostGone,             // the host window was hidden or destroyed: the normal end
    HostMissing,          // there was no host window (the id names none, or it went unseen)
    HostNeverVisible,     // the wait for the host window gave up
    ThumbnailUnavailable, // a thumbnail could not be unpacked or loaded
};

// Waits for the host window, shows thumbnail 1 at once and then the next one every 2 s (200
// passes of 10 ms), until the host window is no longer visible; a hidden or destroyed host ends
// the loop as soon as the host reports it. A window that does not exist, or is destroyed before
// it was ever shown, ends the wait at once: it can never be shown. Each thumbnail is unpacked to
// TempDir() + "resldtmp.bmp", loaded and deleted again just before it is drawn; the file never
// outlives that step.
PreviewEnd RunPreview(PreviewHost& host);

// The same loop on the X window with this id, on the display in $DISPLAY.
PreviewEnd RunPreview(unsigned long hostWindow);
