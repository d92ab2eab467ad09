#pragma once

#include <QString>

// The single-instance lock "QVSaverSemaphore": an exclusive, non-blocking flock on the file
// TempDir() + name (created with mode 0600, never through a symlink). The lock file itself
// stays in place; only the lock marks a running copy. The kernel drops the lock when the
// holding process ends in any way, so a killed copy never blocks the next start.
class SingleInstance
{
public:
    enum class Outcome {
        Acquired,        // this process holds the lock until close() or destruction
        HeldElsewhere,   // another process holds it: the caller ends at once, silently
        Unavailable,     // no lock file could be had: the caller carries on unprotected
    };

    static constexpr const char* kSaverLockName = "QVSaverSemaphore";

    explicit SingleInstance(const QString& name = QString::fromLatin1(kSaverLockName));
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Outcome outcome() const { return outcome_; }

    // Releases the lock if held; safe to call more than once.
    void close();

private:
    Outcome outcome_ = Outcome::Unavailable;
    int fd_ = -1;
};
