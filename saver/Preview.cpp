#include "saver/Preview.h"

#include "common/ResourceFile.h"
#include "common/TempDir.h"
#include "platform/process/TerminationSignals.h"
#include "platform/x11/HostWindow.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <optional>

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
        ExtractResourceToFile(QStringLiteral("MINI%1").arg(number), fileName,
                              QStringLiteral("BMP"));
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

class XHost final : public PreviewHost {
public:
    explicit XHost(unsigned long window) : window_(window) {}
    State state() override
    {
        // A termination signal ends the preview as a destroyed host does.
        if (TerminationRequested())
            return State::Gone;
        // Watched from the first test on, so that no change after a test goes unheard. Without
        // a watch the waits below are single passes.
        if (!watching_)
            watching_ = window_.watchForChanges();
        switch (window_.state()) {
        case HostWindow::State::Gone:
            return State::Gone;
        case HostWindow::State::Hidden:
            return State::Hidden;
        case HostWindow::State::Visible:
            return State::Visible;
        }
        return State::Gone;
    }
    void draw(const QImage& thumbnail) override { window_.draw(thumbnail); }
    bool waitForChange(int milliseconds) override
    {
        if (watching_)
            return window_.waitForChange(milliseconds);
        window_.waitForChange(std::min(milliseconds, kPreviewPassMilliseconds));
        return true;
    }
    qint64 now() override { return clock_.elapsed(); }

private:
    HostWindow window_;
    bool watching_ = false;
    QElapsedTimer clock_ = Started();

    static QElapsedTimer Started()
    {
        QElapsedTimer clock;
        clock.start();
        return clock;
    }
};

} // namespace

PreviewEnd RunPreview(PreviewHost& host)
{
    for (int test = 1;; ++test) {
        const PreviewHost::State state = host.state();
        if (state == PreviewHost::State::Visible)
            break;
        if (state == PreviewHost::State::Gone)
            return PreviewEnd::HostMissing;
        if (test >= kHostWaitTests)
            return PreviewEnd::HostNeverVisible;
        host.waitForChange(kPreviewPassMilliseconds);
    }

    ThumbnailCycle cycle;
    if (!ShowThumbnail(host, cycle.thumbnail()))
        return PreviewEnd::ThumbnailUnavailable;
    qint64 due = host.now() + kThumbnailMilliseconds;
    for (;;) {
        const qint64 left = due - host.now();
        if (left <= 0) {
            cycle.next();
            if (!ShowThumbnail(host, cycle.thumbnail()))
                return PreviewEnd::ThumbnailUnavailable;
            // Counted from this drawing, so a late wake-up never brings two changes in a row.
            due = host.now() + kThumbnailMilliseconds;
            continue;
        }
        if (host.waitForChange(int(left)) && host.state() != PreviewHost::State::Visible)
            return PreviewEnd::HostGone;
    }
}

PreviewEnd RunPreview(unsigned long hostWindow)
{
    XHost host(hostWindow);
    return RunPreview(host);
}
