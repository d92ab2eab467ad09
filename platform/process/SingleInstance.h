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

    // The places a user's lock folder is chosen from. They follow from the user id alone,
    // never from the environment, so that every process of the user meets at the same lock
    // whatever its XDG_RUNTIME_DIR, XDG_STATE_HOME or HOME say.
    struct Places {
        QByteArray runtimeFolder; // the folder the system keeps for the user's session
        QByteArray home;          // the home folder the password database names

        // "/run/user/EUID" and the home of the effective user's password entry.
        static Places OfThisUser();
    };

    // Takes the lock in `folder` (LockFolder() unless a test names another one); Unavailable
    // when the folder is empty.
    explicit SingleInstance(const QString& name = QString::fromLatin1(kSaverLockName),
                            const QByteArray& folder = LockFolder());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Outcome outcome() const { return outcome_; }

    // Releases the lock if held; safe to call more than once.
    void close();

    // Where the lock files live: one place per user that no other user can create, enter or
    // hold. The runtime folder when it is a real directory (not a symlink) of this user with no
    // permissions for group or others; otherwise "HOME/.local/state/halverin", made with mode
    // 0700 where missing and used only when it then is such a private directory. Empty when
    // neither can be had. Looked at afresh at every call.
    static QByteArray LockFolder(const Places& places);
    static QByteArray LockFolder() { return LockFolder(Places::OfThisUser()); }

private:
    Outcome outcome_ = Outcome::Unavailable;
    int fd_ = -1;
};
