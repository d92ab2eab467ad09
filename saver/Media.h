#pragma once

#include "common/ProductFacts.h"
#include "common/TempFileNames.h"

// The slideshow's media in the temporary folder: the pictures, the flag strip, 4 songs.
inline constexpr int kShowSongCount = 4;

// Writes the embedded pictures (":/JPG/IMAGE1".."IMAGE20"), the flag strip (":/BMP/FLAGS") and
// the songs (":/MID/SONG1".."SONG4") to PictureFileName(n), FlagsFileName() and SongFileName(n),
// replacing any file already there; a leftover fifth song file is removed and not recreated.
//
// On any failure it deletes the media itself (DeleteMediaFiles) and then rethrows the
// exception (MediaError from the writer, TempDirError when there is no private folder). The
// caller then closes its form and ends the program without a message.
void UnpackMedia();

// Removes what UnpackMedia wrote. Files that are absent or cannot be deleted are passed over;
// any other failure is traced as "error deleting files." and swallowed.
void DeleteMediaFiles() noexcept;
