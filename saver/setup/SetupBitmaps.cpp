/*
 * Copies bitmap resources into fixed file names in the temporary folder, where the dialog's pages
 * load them, and removes them at the end.
 */
#include "saver/setup/SetupBitmaps.h"

#include "common/ResourceFile.h"
#include "common/TempDir.h"
#include "common/Trace.h"

#include <QFile>

namespace {
const QString kBmp = QStringLiteral("BMP");
// Pictures are numbered from 1, so picture 1 is "MINI1".
QString Thumbnail(int n) { return QStringLiteral("MINI%1").arg(n); }
} // namespace

QString FullScreenMiniatureFile() { return TempDir() + QStringLiteral("jj11.bmp"); }
QString HalfSizeMiniatureFile() { return TempDir() + QStringLiteral("jj12.bmp"); }
QString LeftThumbnailFile() { return TempDir() + QStringLiteral("znvfq1.bmp"); }
QString RightThumbnailFile() { return TempDir() + QStringLiteral("znvfq2.bmp"); }

// A failure part way leaves the files already written in place.
void UnpackSetupBitmaps()
{
    ExtractResourceToFile(QStringLiteral("PREVL"), FullScreenMiniatureFile(), kBmp);
    ExtractResourceToFile(QStringLiteral("PREVS"), HalfSizeMiniatureFile(), kBmp);
    UnpackThumbnails(1);
}

// Overwrites the previous pair: 19 puts MINI19 and MINI20 into the same two files.
void UnpackThumbnails(int left)
{
    ExtractResourceToFile(Thumbnail(left), LeftThumbnailFile(), kBmp);
    ExtractResourceToFile(Thumbnail(left + 1), RightThumbnailFile(), kBmp);
}

void DeleteSetupBitmaps() noexcept
{
    // The names are built inside the try because TempDir() may throw, which would end the program
    // in a noexcept function.
    try {
        for (const QString& file : {FullScreenMiniatureFile(), HalfSizeMiniatureFile(),
                                    LeftThumbnailFile(), RightThumbnailFile()})
            QFile::remove(file);
    } catch (...) {
        Trace(QStringLiteral("error deleting mini preview bmps"));
    }
}
