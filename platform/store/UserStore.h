#pragma once

#include "platform/store/RegFile.h"

#include <QString>
#include <functional>
#include <stdexcept>

// A failed store operation: a key that cannot be opened, a value that is missing or of the
// wrong type, a file that cannot be written. what() is a sentence fit for a message box.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class UserStore;

// One open key below HKEY_CURRENT_USER, as handed out by UserStore::OpenKey.
class UserStoreKey {
public:
    // The integer value; throws StoreError when it is missing or not a 32-bit integer.
    qint32 ReadInteger(const QString& name) const;
    // The text of a string or expandable string (unexpanded); empty when the value is
    // missing; throws StoreError when the value is of another type.
    QString ReadString(const QString& name) const;
    bool ValueExists(const QString& name) const;
    // Writes the value and saves the whole file; throws StoreError when it cannot be saved
    // (the store then keeps its previous content).
    void WriteInteger(const QString& name, qint32 value);
    void WriteString(const QString& name, const QString& value);

    // Full path including the hive, e.g. "HKEY_CURRENT_USER\Control Panel\Desktop".
    const QString& Path() const { return m_path; }

private:
    friend class UserStore;
    UserStoreKey(UserStore& store, QString path) : m_store(&store), m_path(std::move(path)) {}

    UserStore* m_store;
    QString m_path;
};

// The per-user typed store: the keys and values of HKEY_CURRENT_USER, kept in one REGEDIT4
// file. The file is read once when the store is made; every write saves the whole file
// atomically (temporary file beside it, fsync, rename), mode 0600, in a folder made 0700.
// A file that cannot be parsed reads as an empty store and is moved aside to
// "<file>.broken-<time>" before the first write, so nothing the user had is lost.
class UserStore {
public:
    // ${XDG_CONFIG_HOME:-$HOME/.config}/halverin/user.reg
    static QString DefaultPath();

    explicit UserStore(QString filePath = DefaultPath());
    // Keys handed out point at their store, so a store stays where it was made.
    UserStore(const UserStore&) = delete;
    UserStore& operator=(const UserStore&) = delete;

    const QString& FilePath() const { return m_filePath; }
    // True while an unparseable file is waiting to be moved aside by the first write.
    bool HasBrokenFile() const { return m_brokenFileOnDisk; }
    // Where the unparseable file was moved; empty until that happened.
    const QString& SetAsidePath() const { return m_setAsidePath; }

    // Key paths are relative to HKEY_CURRENT_USER; a leading backslash is allowed
    // ("\Software\Example" and "Software\Example" are the same key). Names compare
    // case-insensitively.
    bool KeyExists(const QString& key) const;
    // Opens a key; without canCreate a missing key throws StoreError, with it the key is
    // created and saved at once.
    UserStoreKey OpenKey(const QString& key, bool canCreate);

    // Test seams. beforeWrite runs before each value write and may throw StoreError to fail
    // it; beforeRename runs when the temporary file is complete, just before it replaces
    // the real file, and may throw to interrupt the save there.
    struct Hooks {
        std::function<void(const QString& keyPath, const QString& valueName)> beforeWrite;
        std::function<void(const QString& temporaryPath)> beforeRename;
    };
    void SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }

private:
    friend class UserStoreKey;

    QString FullPath(const QString& key) const;
    const RegValue* FindValue(const QString& keyPath, const QString& name) const;
    void WriteValue(const QString& keyPath, RegValue value);
    // Saves the document as the new file content and adopts it; throws StoreError.
    void Commit(const RegDocument& next);
    void MoveBrokenFileAside();

    QString m_filePath;
    RegDocument m_document;
    bool m_brokenFileOnDisk = false;
    QString m_setAsidePath;
    Hooks m_hooks;
};
