#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <thread>

// Counts the photographs in the chosen folders on a thread of its own, for the setup dialog's
// count line. The thread reads the photograph index and walks the folders as a show would;
// the dialog only looks at the figures it publishes. Starting again, stopping and destroying
// never wait for the walk (a huge tree or a hanging network folder): the old walk is told to
// stop and is taken down on a detached thread.
class PhotoCounter {
public:
    struct State {
        bool counting = false; // a count was started and has not been stopped
        bool finished = false; // the walk is over: count is the final figure
        qint64 count = 0;      // the photographs known so far
    };

    // cacheFolder is where the photograph index lives (empty: the user's cache folder, as the
    // environment names it when a count starts).
    explicit PhotoCounter(QString cacheFolder = {});
    ~PhotoCounter();
    PhotoCounter(const PhotoCounter&) = delete;
    PhotoCounter& operator=(const PhotoCounter&) = delete;

    // Stops any count under way and counts these folders from the start.
    void start(const QStringList& folders, bool subfolders);
    void stop();

    State state() const;

    // Test seam: runs on the counting thread before each count begins.
    void setStartGate(std::function<void()> gate) { gate_ = std::move(gate); }

private:
    struct Run;

    QString cacheFolder_;
    std::function<void()> gate_;
    std::shared_ptr<Run> run_;
    std::thread thread_;
};
