// The preview loop against a scripted host window: which thumbnail is drawn when, how the
// loop ends, and that the unpacked thumbnail file never outlives a drawing.
#include "saver/Preview.h"

#include "common/TempDir.h"

#include "ScopedEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A host window that is hidden for its first `hiddenTests` visibility tests and then visible
// for `visibleTests` more; time passes only through sleep().
class ScriptedHost final : public PreviewHost
{
public:
    ScriptedHost(int hiddenTests, int visibleTests, QString thumbnailFile)
        : hiddenTests_(hiddenTests), visibleTests_(visibleTests), thumbnailFile_(std::move(thumbnailFile))
    {
    }

    struct Drawing
    {
        QImage image;
        int atTest;
        bool fileStillThere;
    };

    bool isVisible() override
    {
        ++tests;
        return tests > hiddenTests_ && tests <= hiddenTests_ + visibleTests_;
    }
    void draw(const QImage& thumbnail) override
    {
        drawings.push_back({thumbnail, tests, QFile::exists(thumbnailFile_)});
        if (afterDraw)
            afterDraw();
    }
    void dispatchPending() override { ++dispatches; }
    void sleep(int milliseconds) override
    {
        ++sleeps;
        elapsedMs += milliseconds;
    }

    int tests = 0;
    int dispatches = 0;
    int sleeps = 0;
    long elapsedMs = 0;
    std::vector<Drawing> drawings;
    std::function<void()> afterDraw;

private:
    int hiddenTests_;
    int visibleTests_;
    QString thumbnailFile_;
};

class Preview : public PrivateRuntimeDir
{
protected:
    // TempDir() makes the private folder first, so a folder made in it below does not
    // loosen its permissions.
    QString thumbnailFile() const { return TempDir() + QStringLiteral("resldtmp.bmp"); }

    // Makes writing the thumbnail file fail: a folder stands where the file would go.
    void blockThumbnailFile() const { ASSERT_TRUE(QDir().mkpath(thumbnailFile())); }

    static QImage Mini(int number) { return QImage(QStringLiteral(":/BMP/MINI%1").arg(number)); }
};

} // namespace

TEST_F(Preview, ShowsTheThumbnailsInTurnEvery200PassesUntilTheHostGoes)
{
    struct Case
    {
        int hiddenTests;
        int visibleTests;
        int drawings; // thumbnails shown, the first at once
    };
    const Case cases[] = {
        {0, 1, 1},                                                 // hidden again right after the first drawing
        {0, 200, 1},                                               // gone one pass before the change
        {5, 201, 2},                                               // the change comes with pass 200
        {kHostWaitTests - 1, 401, 3},                              // the last test of the wait still finds it
        {3, kPictureCount * 200 + 2 * 200 + 1, kPictureCount + 3}, // after 20 comes 1 again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hidden " << c.hiddenTests << ", visible " << c.visibleTests);
        ScriptedHost host(c.hiddenTests, c.visibleTests, thumbnailFile());
        EXPECT_EQ(RunPreview(host), PreviewEnd::HostGone);

        ASSERT_EQ(int(host.drawings.size()), c.drawings);
        for (int k = 0; k < c.drawings; ++k) {
            SCOPED_TRACE(testing::Message() << "drawing " << k + 1);
            const ScriptedHost::Drawing& drawing = host.drawings[std::size_t(k)];
            EXPECT_EQ(drawing.atTest, c.hiddenTests + 1 + 200 * k);
            const QImage expected = Mini(k % kPictureCount + 1);
            ASSERT_FALSE(expected.isNull());
            EXPECT_EQ(drawing.image.size(), QSize(kThumbnailWidth, kThumbnailHeight));
            EXPECT_TRUE(drawing.image == expected);
            EXPECT_FALSE(drawing.fileStillThere);
        }
        // One test finds the host gone. Each failed test of the wait and each pass of the loop
        // (every later visible test) has a 10 ms sleep and a dispatch of pending messages.
        EXPECT_EQ(host.tests, c.hiddenTests + c.visibleTests + 1);
        const int passes = c.visibleTests - 1;
        EXPECT_EQ(host.sleeps, c.hiddenTests + passes);
        EXPECT_EQ(host.elapsedMs, 10L * host.sleeps);
        EXPECT_EQ(host.dispatches, c.hiddenTests + passes);
        EXPECT_FALSE(QFile::exists(thumbnailFile()));
    }
}

TEST_F(Preview, GivesUpOnAHostThatNeverBecomesVisible)
{
    ScriptedHost host(kHostWaitTests, 1, thumbnailFile());
    EXPECT_EQ(RunPreview(host), PreviewEnd::HostNeverVisible);
    EXPECT_EQ(host.tests, kHostWaitTests);
    EXPECT_GE(host.elapsedMs, 29000);
    EXPECT_TRUE(host.drawings.empty());
}

TEST_F(Preview, EndsCleanlyWhenAThumbnailCannotBeUnpacked)
{
    // At the start: nothing is drawn.
    {
        blockThumbnailFile();
        ScriptedHost host(0, 1000, thumbnailFile());
        EXPECT_EQ(RunPreview(host), PreviewEnd::ThumbnailUnavailable);
        EXPECT_TRUE(host.drawings.empty());
        EXPECT_EQ(host.tests, 1);
        ASSERT_TRUE(QDir(thumbnailFile()).removeRecursively());
    }
    // At the change to thumbnail 2: thumbnail 1 stays the only one drawn.
    {
        ScriptedHost host(0, 1000, thumbnailFile());
        host.afterDraw = [this] { blockThumbnailFile(); };
        EXPECT_EQ(RunPreview(host), PreviewEnd::ThumbnailUnavailable);
        ASSERT_EQ(host.drawings.size(), 1u);
        EXPECT_EQ(host.tests, 201);
        EXPECT_TRUE(QFileInfo(thumbnailFile()).isDir()); // the folder in the way is not ours to remove
    }
}
