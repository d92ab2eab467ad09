#pragma once

#include <QString>

// The setup dialog's four temporary bitmaps in TempDir(): the monitor's two miniatures and
// the Pictures page's two thumbnails. Each call asks TempDir() afresh and may throw
// TempDirError.
QString FullScreenMiniatureFile(); // "jj11.bmp"
QString HalfSizeMiniatureFile();   // "jj12.bmp"
QString LeftThumbnailFile();       // "znvfq1.bmp"
QString RightThumbnailFile();      // "znvfq2.bmp"

// Writes the two miniatures and the thumbnails of pictures 1 and 2 in that order; throws
// (MediaError, TempDirError) at the first that fails.
void UnpackSetupBitmaps();

// Writes the thumbnails of pictures left and left + 1; throws like UnpackSetupBitmaps.
void UnpackThumbnails(int left);

// Deletes the four files, in the order above; a file that cannot be deleted stays. Any other
// failure is traced as "error deleting mini preview bmps".
void DeleteSetupBitmaps() noexcept;
