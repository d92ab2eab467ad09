#pragma once

#include <QByteArray>
#include <QString>

// The single-instance lock "QVSaverSemaphore": an exclusive, non-blocking flock on a lock file
// of that name (created with mode 0600, never through a symlink) in LockFolder(). The lock
// file itself stays in place; only the lock marks a running copy. The kernel drops the lock
// when the holding process ends in any way, so a killed copy never blocks the next start.
class SingleInstance {
public:
    enum class Outcome {
        Acquired,      // this process holds the lock until close() or destruction
        HeldElsewhere, // another process holds it: the caller ends at once, silently
        Unavailable,   // no lock file could be had: the caller carries on unprotected
    };

    static constexpr const char* kSaverLockName = "QVSaverSemaphore";

    explicit SingleInstance(const QString& name = QString::fromLatin1(kSaverLockName));
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Outcome outcome() const { return outcome_; }

    // Releases the lock if held; safe to call more than once.
    void close();

    // Where the lock files live: one place per user that no other user can create or hold,
    // and independent of where the temporary media go. $XDG_RUNTIME_DIR when it is an absolute
    // directory of this user that nobody else may write to; otherwise
    // "${XDG_STATE_HOME:-$HOME/.local/state}/halverin" (made with mode 0700 where missing, used
    // only when it is a real directory of this user that nobody else may write to). Empty when
    // neither can be had. Read afresh at every call.
    static QByteArray LockFolder();

private:
    Outcome outcome_ = Outcome::Unavailable;
    int fd_ = -1;
};
