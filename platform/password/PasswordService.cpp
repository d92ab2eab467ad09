/*
 * Turns passwords into crypt hashes, keeps one in the user store and compares typed passwords with
 * it. Making and checking a hash share cryptPhrase: a new hash passes a fresh salt as the setting,
 * a check passes the stored hash, whose leading part names the method and salt to repeat. Reading
 * turns a StoreError into "no password" or "off", while storing lets it through to the caller.
 */
#include "platform/password/PasswordService.h"

#include "platform/store/UserStore.h"

#include <crypt.h>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

// crypt_rn's work area, wiped when done since it held the password.
struct CryptWorkArea {
    // crypt_rn expects a zeroed area on first use.
    CryptWorkArea() { std::memset(&data, 0, sizeof data); }
    // explicit_bzero is not optimised away, as a plain memset just before the memory is freed may
    // be.
    ~CryptWorkArea() { explicit_bzero(&data, sizeof data); }
    crypt_data data;
};

// Hashes the phrase with the setting (a salt, or a stored hash to check against); empty
// when libxcrypt refuses.
QByteArray cryptPhrase(const QString& password, const char* setting)
{
    QByteArray phrase = password.toUtf8();
    auto area = std::make_unique<CryptWorkArea>();
    const char* out = crypt_rn(phrase.constData(), setting, &area->data, sizeof area->data);
    WipeSecret(phrase);
    if (!out || out[0] == '*') // "*0" / "*1" are libxcrypt's failure tokens
        return {};
    // out points into the work area, so the text is copied before the area is wiped and freed.
    return QByteArray(out);
}

bool equalInConstantTime(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // Differences are gathered over the full length instead of stopping at the first, so the time
    // taken does not tell how many leading bytes agree. One differing pair, such as 0x41 and 0x43,
    // leaves 0x02 set to the end.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= uchar(a[i]) ^ uchar(b[i]);
    return difference == 0;
}

bool isUsableHash(const QByteArray& hash)
{
    if (hash.isEmpty())
        return false;
    const int check = crypt_checksalt(hash.constData());
    // Legacy and cheap settings pass this test, so a hash made by an older method can still be
    // checked.
    return check != CRYPT_SALT_INVALID && check != CRYPT_SALT_METHOD_DISABLED;
}

} // namespace

QByteArray HashScreenSavePassword(const QString& password)
{
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // The count 0 selects the method's default cost, and the null random bytes make libxcrypt draw
    // them from the system.
    if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt))
        throw std::runtime_error("The system could not make a random salt for the password.");
    QByteArray hash = cryptPhrase(password, salt);
    if (hash.isEmpty())
        throw std::runtime_error("The system could not hash the password.");
    return hash;
}

bool ScreenSavePasswordMatches(const QString& password, const QByteArray& hash)
{
    if (!isUsableHash(hash))
        return false;
    const QByteArray computed = cryptPhrase(password, hash.constData());
    return !computed.isEmpty() && equalInConstantTime(computed, hash);
}

QByteArray StoredScreenSavePasswordHash(UserStore& store)
{
    try {
        const QByteArray hash =
            store.OpenKey(kDesktopKey, false).ReadString(kPasswordHashValue).trimmed().toUtf8();
        return isUsableHash(hash) ? hash : QByteArray();
    } catch (const StoreError&) {
        return {};
    }
}

bool ScreenSavePasswordSwitchedOn(UserStore& store)
{
    try {
        return store.OpenKey(kDesktopKey, false).ReadInteger(kUsePasswordValue) != 0;
    } catch (const StoreError&) {
        return false;
    }
}

void StoreScreenSavePassword(UserStore& store, const QString& newPassword, bool protect)
{
    // Hash first, so that a failure leaves the store as it was.
    const QByteArray hash =
        newPassword.isEmpty() ? QByteArray() : HashScreenSavePassword(newPassword);
    UserStoreKey key = store.OpenKey(kDesktopKey, true);
    if (!hash.isEmpty())
        key.WriteString(kPasswordHashValue, QString::fromLatin1(hash));
    // Written after the hash, so an exception from WriteString leaves the switch as it was.
    key.WriteInteger(kUsePasswordValue, protect ? 1 : 0);
}

PasswordChecker::Result PasswordChecker::check(const QString& typed, const QByteArray& hash)
{
    // Refused before any hashing, and without extending the pause: after a wrong check that ended
    // at 5000 ms, a try at 5400 ms returns Pausing and the pause still ends at 6000 ms.
    if (isPausing())
        return Result::Pausing;
    if (ScreenSavePasswordMatches(typed, hash))
        return Result::Right;
    // The pause counts from the end of the check, so a slow hash does not shorten it.
    pauseEnd_.setRemainingTime(kRetryPauseMs);
    return Result::Wrong;
}

void WipeSecret(QByteArray& secret)
{
    // On a shared buffer data() would detach first, and the zeros would go into a fresh copy.
    if (secret.isDetached() && !secret.isEmpty())
        explicit_bzero(secret.data(), size_t(secret.size()));
    secret.clear();
}

void WipeSecret(QString& secret)
{
    if (secret.isDetached() && !secret.isEmpty())
        explicit_bzero(secret.data(), size_t(secret.size()) * sizeof(QChar));
    secret.clear();
}
