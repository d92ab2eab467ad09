// The preview loop against a scripted host window: which thumbnail is drawn when, that the host
// is asked about its visibility only when it reports a change, how the loop ends, and that the
// unpacked thumbnail file never outlives a drawing.
#include "saver/Preview.h"

#include "common/TempDir.h"

#include "ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace {

constexpr qint64 kNever = std::numeric_limits<qint64>::max();

// A host window that is visible from `shownAt` until `hiddenAt` on its own clock, and gone from
// `destroyedAt` on. Time passes only in waitForChange, which wakes at those moments, and also
// every `wakeEvery` ms (a report that changes nothing, such as a reparenting) when that is not 0.
class ScriptedHost final : public PreviewHost {
public:
    ScriptedHost(qint64 shownAt, qint64 hiddenAt, QString thumbnailFile, qint64 wakeEvery = 0)
        : shownAt_(shownAt), hiddenAt_(hiddenAt), wakeEvery_(wakeEvery),
          thumbnailFile_(std::move(thumbnailFile))
    {}

    struct Drawing {
        QImage image;
        qint64 atMs;
        bool fileStillThere;
    };

    State state() override
    {
        ++tests;
        if (!drawings.empty())
            ++testsAfterFirstDrawing;
        if (now_ >= destroyedAt)
            return State::Gone;
        return now_ >= shownAt_ && now_ < hiddenAt_ ? State::Visible : State::Hidden;
    }
    void draw(const QImage& thumbnail) override
    {
        drawings.push_back({thumbnail, now_, QFile::exists(thumbnailFile_)});
        if (afterDraw)
            afterDraw();
    }
    bool waitForChange(int milliseconds) override
    {
        EXPECT_GT(milliseconds, 0);
        const qint64 until = now_ + milliseconds;
        qint64 wake = kNever;
        for (const qint64 edge : {shownAt_, hiddenAt_, destroyedAt})
            if (edge > now_ && edge <= until)
                wake = std::min(wake, edge);
        if (wakeEvery_ > 0 && (now_ / wakeEvery_ + 1) * wakeEvery_ <= until)
            wake = std::min(wake, (now_ / wakeEvery_ + 1) * wakeEvery_);
        now_ = wake == kNever ? until : wake;
        return wake != kNever;
    }
    qint64 now() override { return now_; }

    qint64 destroyedAt = kNever;
    int tests = 0;
    int testsAfterFirstDrawing = 0;
    std::vector<Drawing> drawings;
    std::function<void()> afterDraw;

private:
    qint64 now_ = 0;
    qint64 shownAt_;
    qint64 hiddenAt_;
    qint64 wakeEvery_;
    QString thumbnailFile_;
};

class Preview : public PrivateRuntimeDir {
protected:
    // TempDir() makes the private folder first, so a folder made in it below does not
    // loosen its permissions.
    QString thumbnailFile() const { return TempDir() + QStringLiteral("resldtmp.bmp"); }

    // Makes writing the thumbnail file fail: a folder stands where the file would go.
    void blockThumbnailFile() const { ASSERT_TRUE(QDir().mkpath(thumbnailFile())); }

    static QImage Mini(int number) { return QImage(QStringLiteral(":/BMP/MINI%1").arg(number)); }
};

} // namespace

TEST_F(Preview, ShowsTheThumbnailsInTurnEveryTwoSecondsUntilTheHostGoes)
{
    struct Case {
        qint64 shownAt, hiddenAt, wakeEvery;
        int drawings; // thumbnails shown, the first at once
    };
    const Case cases[] = {
        {0, 1, 0, 1},     // hidden right after the first drawing
        {0, 1999, 0, 1},  // gone just before the change
        {50, 2051, 0, 2}, // still there when the change is due
        {10 * (kHostWaitTests - 1), 10 * (kHostWaitTests - 1) + 4001, 0, 3}, // the wait's last test
        {3, 3 + 22 * 2000 + 1, 0, 23}, // after 20 comes 1 again
        {0, 6001, 700, 4},             // reports that change nothing move nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "shown at " << c.shownAt << ", hidden at " << c.hiddenAt);
        ScriptedHost host(c.shownAt, c.hiddenAt, thumbnailFile(), c.wakeEvery);
        EXPECT_EQ(RunPreview(host), PreviewEnd::HostGone);
        EXPECT_EQ(host.now(), c.hiddenAt); // ended as soon as the host reported it

        ASSERT_EQ(int(host.drawings.size()), c.drawings);
        // The first thumbnail as soon as the host reports that it is shown.
        const qint64 first = c.shownAt;
        for (int k = 0; k < c.drawings; ++k) {
            SCOPED_TRACE(testing::Message() << "drawing " << k + 1);
            const ScriptedHost::Drawing& drawing = host.drawings[std::size_t(k)];
            EXPECT_EQ(drawing.atMs, first + qint64(kThumbnailMilliseconds) * k);
            const QImage expected = Mini(k % kPictureCount + 1);
            ASSERT_FALSE(expected.isNull());
            EXPECT_EQ(drawing.image.size(), QSize(kThumbnailWidth, kThumbnailHeight));
            EXPECT_TRUE(drawing.image == expected);
            EXPECT_FALSE(drawing.fileStillThere);
        }
        // Once the host is found it is asked again only when it reports a change.
        const int reports = c.wakeEvery > 0 ? int((c.hiddenAt - 1) / c.wakeEvery) : 0;
        EXPECT_EQ(host.testsAfterFirstDrawing, reports + 1);
        EXPECT_FALSE(QFile::exists(thumbnailFile()));
    }
}

TEST_F(Preview, GivesUpOnAHostThatNeverBecomesVisible)
{
    ScriptedHost host(kNever, kNever, thumbnailFile());
    EXPECT_EQ(RunPreview(host), PreviewEnd::HostNeverVisible);
    EXPECT_EQ(host.tests, kHostWaitTests);
    EXPECT_GE(host.now(), 29000);
    EXPECT_TRUE(host.drawings.empty());
}

// A window that does not exist can never be shown: the preview ends at once instead of waiting
// (and holding the single-instance lock) for the window to appear; so does one destroyed while
// the preview waits for it. One destroyed while shown ends the preview as a hidden one does.
TEST_F(Preview, EndsAsSoonAsTheHostWindowDoesNotExist)
{
    struct Case {
        const char* what;
        qint64 shownAt, destroyedAt;
        PreviewEnd end;
        int drawings;
    };
    const Case cases[] = {
        {"no such window", kNever, 0, PreviewEnd::HostMissing, 0},
        {"destroyed while hidden", kNever, 730, PreviewEnd::HostMissing, 0},
        {"destroyed while shown", 100, 100 + 2 * kThumbnailMilliseconds + 5, PreviewEnd::HostGone,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedHost host(c.shownAt, kNever, thumbnailFile());
        host.destroyedAt = c.destroyedAt;
        EXPECT_EQ(RunPreview(host), c.end);
        EXPECT_EQ(host.now(), c.destroyedAt);
        EXPECT_EQ(int(host.drawings.size()), c.drawings);
        if (c.drawings == 0) { // one test at the start, and one after each pass until the end
            EXPECT_EQ(host.tests, 1 + int((c.destroyedAt + kPreviewPassMilliseconds - 1) /
                                          kPreviewPassMilliseconds));
        }
        EXPECT_FALSE(QFile::exists(thumbnailFile()));
    }
}

TEST_F(Preview, EndsCleanlyWhenAThumbnailCannotBeUnpacked)
{
    // At the start: nothing is drawn.
    {
        blockThumbnailFile();
        ScriptedHost host(0, 10000, thumbnailFile());
        EXPECT_EQ(RunPreview(host), PreviewEnd::ThumbnailUnavailable);
        EXPECT_TRUE(host.drawings.empty());
        EXPECT_EQ(host.tests, 1);
        ASSERT_TRUE(QDir(thumbnailFile()).removeRecursively());
    }
    // At the change to thumbnail 2: thumbnail 1 stays the only one drawn.
    {
        ScriptedHost host(0, 10000, thumbnailFile());
        host.afterDraw = [this] { blockThumbnailFile(); };
        EXPECT_EQ(RunPreview(host), PreviewEnd::ThumbnailUnavailable);
        ASSERT_EQ(host.drawings.size(), 1u);
        EXPECT_EQ(host.now(), kThumbnailMilliseconds);
        EXPECT_TRUE(
            QFileInfo(thumbnailFile()).isDir()); // the folder in the way is not ours to remove
    }
}
