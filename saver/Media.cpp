/*
 * Unpacks the embedded media into files one resource at a time, and removes them again. Writing
 * and deleting take their paths from the same naming functions, so they agree on where each file
 * is. A failure halfway through unpacking runs the removal before the exception goes on to the
 * caller.
 */
#include "saver/Media.h"

#include "common/ResourceFile.h"
#include "common/Trace.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// One more song pass than there are songs: it finds no resource and only removes a leftover.
constexpr int kSongPasses = kShowSongCount + 1;

// The result of unlink is ignored, so a missing file does not stop the loops in DeleteMediaFiles.
void DeleteFile(const QString& fileName) { ::unlink(QFile::encodeName(fileName).constData()); }

// lstat does not follow links, so a dangling symbolic link counts as existing.
bool Exists(const QString& fileName)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(fileName).constData(), &info) == 0;
}

} // namespace

void UnpackMedia()
{
    try {
        for (int n = 1; n <= kPictureCount; ++n)
            ExtractResourceToFile(QStringLiteral("IMAGE%1").arg(n), PictureFileName(n),
                                  QStringLiteral("JPG"));
        ExtractResourceToFile(QStringLiteral("FLAGS"), FlagsFileName(), QStringLiteral("BMP"));
        for (int n = 1; n <= kSongPasses; ++n)
            ExtractResourceToFile(QStringLiteral("SONG%1").arg(n), SongFileName(n),
                                  QStringLiteral("MID"));
    } catch (...) {
        DeleteMediaFiles();
        throw;
    }
}

void DeleteMediaFiles() noexcept
{
    try {
        for (int n = 1; n <= kPictureCount; ++n)
            DeleteFile(PictureFileName(n));
        DeleteFile(FlagsFileName());
        if (Exists(SongFileName(1)))
            Trace(QStringLiteral("file exists test"));
        for (int n = 1; n <= kShowSongCount; ++n)
            DeleteFile(SongFileName(n));
    } catch (...) {
        // An exception ends the removal at that point: files not yet reached stay.
        Trace(QStringLiteral("error deleting files."));
    }
}
