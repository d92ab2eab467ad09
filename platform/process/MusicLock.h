#pragma once

#include "platform/process/SingleInstance.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

// One song at a time for a user: the shows that play music take turns at one lock,
// "HalverinMusic", which lives beside the single-instance lock (SingleInstance::LockFolder).
// A daemon runs one copy of the show per monitor; the first copy that asks plays, the others
// ask again every kRetryMilliseconds and the next one plays once the holder has ended. The
// kernel drops the lock when its process ends in any way, so a crashed holder hands over too.
class MusicLock : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kMusicLockName = "HalverinMusic";
    static constexpr int kRetryMilliseconds = 1000;

    // Asks for the lock in `folder` (LockFolder() unless a test names another one).
    explicit MusicLock(const QByteArray& folder = SingleInstance::LockFolder(),
                       QObject* parent = nullptr);
    ~MusicLock() override;

    // Takes the lock if it is free; never waits. True when this process may play: it holds
    // the lock, or no lock can be had here at all (the show then plays as if it were alone).
    bool takeIfFree();

    // Calls `onTurn` once, when this process may play: at once when takeIfFree() says so,
    // else from a timer on this thread once the holder has let go. The user-interface thread
    // never blocks on the lock.
    void waitForTurn(std::function<void()> onTurn);

    // Whether this process holds the lock now.
    bool held() const;

private:
    void retry();

    QByteArray folder_;
    std::optional<SingleInstance> lock_;
    std::function<void()> onTurn_;
    QTimer retryTimer_;
};
