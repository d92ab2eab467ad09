#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

class QWidget;
class UserStore;

// The screen saver's own password service. The password is kept only as a yescrypt hash
// in the string value "ScreenSave_Data" of the key "Control Panel\Desktop"; the dword
// "ScreenSaveUsePassword" (0 or 1) beside it switches the check on.

inline const QString kDesktopKey = QStringLiteral("Control Panel\\Desktop");
inline const QString kUsePasswordValue = QStringLiteral("ScreenSaveUsePassword");
inline const QString kPasswordHashValue = QStringLiteral("ScreenSave_Data");

// A fresh yescrypt hash of the password (random salt). Throws std::runtime_error when the
// system cannot make one (no random source).
QByteArray HashScreenSavePassword(const QString& password);

// True when the password matches the hash; false for a wrong password or an unusable hash.
bool ScreenSavePasswordMatches(const QString& password, const QByteArray& hash);

// The stored hash, or empty when none is stored or what is stored is not a usable hash
// (missing key or value, wrong type, empty, not a crypt hash).
QByteArray StoredScreenSavePasswordHash(UserStore& store);

// Whether "ScreenSaveUsePassword" is stored as a non-zero integer; false when the key or
// the value is missing or the value is not an integer.
bool ScreenSavePasswordSwitchedOn(UserStore& store);

// Stores a new password (its hash; an empty password keeps the stored hash as it is) and
// the protection switch, creating the key if needed. Throws StoreError when the store
// cannot be written, std::runtime_error when no hash can be made.
void StoreScreenSavePassword(UserStore& store, const QString& newPassword, bool protect);

// Checks typed passwords against a hash and makes guessing slow: after a wrong password no
// further check is made for kRetryPauseMs, however often one is asked for. One checker
// serves every password dialog of a show, so closing a dialog and opening a fresh one does
// not cut the pause short.
class PasswordChecker {
public:
    static constexpr int kRetryPauseMs = 1000;
    enum class Result { Right, Wrong, Pausing };

    Result check(const QString& typed, const QByteArray& hash);
    bool isPausing() const { return !pauseEnd_.hasExpired(); }
    // Milliseconds left of the pause; 0 when none runs.
    int pauseLeftMs() const { return int(pauseEnd_.remainingTime()); }

private:
    QDeadlineTimer pauseEnd_{0};
};

// The "Change Password" dialog of the password-change mode, transient for the X11 window
// parentWindowId when that window exists (0: a window of its own). Returns whether the
// user confirmed and the choices were stored.
bool RunChangePasswordDialog(quintptr parentWindowId, UserStore& store);

// Overwrites the buffer's bytes before releasing it, when no other copy shares it.
void WipeSecret(QByteArray& secret);
void WipeSecret(QString& secret);
