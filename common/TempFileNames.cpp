/*
 * Builds full paths by appending fixed names to TempDir()'s text, which already ends in a slash.
 */
#include "common/TempFileNames.h"

#include "common/TempDir.h"

QString PictureFileName(int n) { return TempDir() + QStringLiteral("l3jvbfr9a%1.jpg").arg(n); }

QString FlagsFileName() { return TempDir() + QStringLiteral("flags.bmp"); }

QString SongFileName(int n) { return TempDir() + QStringLiteral("b39fjxdaa%1.mid").arg(n); }
