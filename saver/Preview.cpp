#include "saver/Preview.h"

#include "common/ResourceFile.h"
#include "common/TempDir.h"
#include "platform/process/TerminationSignals.h"
#include "platform/x11/HostWindow.h"

#include <QFile>

#include <chrono>
#include <optional>
#include <thread>

namespace {

const QString kThumbnailFile = QStringLiteral("resldtmp.bmp");

// Unpacks thumbnail `number` into the temporary folder, loads it and deletes the file again.
// Nothing when any step fails; the file is gone in every case.
std::optional<QImage> LoadThumbnail(int number)
{
    QString fileName;
    try {
        fileName = TempDir() + kThumbnailFile;
    } catch (const TempDirError&) {
        return std::nullopt;
    }
    QImage image;
    try {
        ExtractResourceToFile(QStringLiteral("MINI%1").arg(number), fileName, QStringLiteral("BMP"));
        image.load(fileName, "BMP");
    } catch (const MediaError&) {
        // The writer removes what it wrote partly; nothing else to clean up.
        return std::nullopt;
    }
    QFile::remove(fileName);
    if (image.isNull())
        return std::nullopt;
    return image;
}

bool ShowThumbnail(PreviewHost& host, int number)
{
    const std::optional<QImage> image = LoadThumbnail(number);
    if (!image)
        return false;
    host.draw(*image);
    return true;
}

class XHost final : public PreviewHost
{
public:
    explicit XHost(unsigned long window) : window_(window) {}
    // A termination signal ends the preview as a hidden host does.
    bool isVisible() override { return !TerminationRequested() && window_.isVisible(); }
    void draw(const QImage& thumbnail) override { window_.draw(thumbnail); }
    void dispatchPending() override { window_.dispatchPending(); }
    void sleep(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

private:
    HostWindow window_;
};

} // namespace

bool ThumbnailCycle::pass()
{
    if (++passCounter_ <= kPassesPerThumbnail)
        return false;
    passCounter_ = 1;
    thumbnail_ = thumbnail_ % kPictureCount + 1;
    return true;
}

PreviewEnd RunPreview(PreviewHost& host)
{
    for (int test = 1; !host.isVisible(); ++test) {
        if (test >= kHostWaitTests)
            return PreviewEnd::HostNeverVisible;
        host.dispatchPending();
        host.sleep(kPreviewPassMilliseconds);
    }

    ThumbnailCycle cycle;
    if (!ShowThumbnail(host, cycle.thumbnail()))
        return PreviewEnd::ThumbnailUnavailable;
    while (host.isVisible()) {
        if (cycle.pass() && !ShowThumbnail(host, cycle.thumbnail()))
            return PreviewEnd::ThumbnailUnavailable;
        host.sleep(kPreviewPassMilliseconds);
        host.dispatchPending();
    }
    return PreviewEnd::HostGone;
}

PreviewEnd RunPreview(unsigned long hostWindow)
{
    XHost host(hostWindow);
    return RunPreview(host);
}
