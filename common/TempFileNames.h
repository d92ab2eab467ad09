#pragma once

#include <QString>

// Full paths of the temporary files that the programs write into TempDir(). The names are
// fixed, so that a later run finds and replaces what an earlier, killed run left behind.
// Each call asks TempDir() afresh and so may throw TempDirError.

// "l3jvbfr9a<n>.jpg": picture n (1-based) of the slideshow; the subscribe program uses the
// first ten names for its own pictures.
QString PictureFileName(int n);

// "flags.bmp": the strip of flag frames.
QString FlagsFileName();

// "b39fjxdaa<n>.mid": song n (1-based) of the program's own music.
QString SongFileName(int n);
