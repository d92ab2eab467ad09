/*
 * Tries for the music lock on a repeating timer and, once playing is allowed, stops the timer and
 * runs the callback. A SingleInstance is kept only if it acquired the lock, so held() need only
 * ask whether lock_ has a value.
 */
#include "platform/process/MusicLock.h"

#include <utility>

MusicLock::MusicLock(const QByteArray& folder, QObject* parent) : QObject(parent), folder_(folder)
{
    retryTimer_.setInterval(kRetryMilliseconds);
    connect(&retryTimer_, &QTimer::timeout, this, &MusicLock::retry);
}

MusicLock::~MusicLock() = default;

bool MusicLock::takeIfFree()
{
    if (held())
        return true;
    lock_.emplace(QString::fromLatin1(kMusicLockName), folder_);
    const SingleInstance::Outcome outcome = lock_->outcome();
    if (outcome != SingleInstance::Outcome::Acquired)
        lock_.reset();
    return outcome != SingleInstance::Outcome::HeldElsewhere;
}

void MusicLock::waitForTurn(std::function<void()> onTurn)
{
    onTurn_ = std::move(onTurn);
    retryTimer_.start();
    retry();
}

bool MusicLock::held() const { return lock_.has_value(); }

void MusicLock::retry()
{
    if (!onTurn_ || !takeIfFree())
        return;
    retryTimer_.stop();
    // onTurn_ is emptied before the call, so the callback may itself call waitForTurn().
    std::exchange(onTurn_, nullptr)();
}
