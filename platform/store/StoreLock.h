#pragma once

#include <QString>

// The store's write lock: an exclusive flock on the settings folder, held from reading the
// file before a change until the changed file is in place, so that writers in different
// processes take turns and none saves over a change it has not seen. The folder itself
// carries the lock, so no lock file sits beside the settings. On a file system without
// locks the lock is not held and writers proceed as before.
class StoreLock {
public:
    // Waits for the lock; throws StoreError when the folder cannot be opened.
    explicit StoreLock(const QString& folder);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};
