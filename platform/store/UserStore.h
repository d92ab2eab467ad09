#pragma once

#include "platform/store/RegFile.h"
#include "platform/store/StoreError.h"
#include "platform/store/UserStoreFile.h"

#include <QSet>
#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class UserStore;

// Values to be saved together by UserStore::Write: one locked rewrite of the file for all
// of them, where every write through a UserStoreKey is a rewrite of its own (a large file
// makes each one cost). Keys are named as for UserStore::OpenKey and are created when
// missing; a later value of the same name replaces an earlier one.
class UserStoreBatch {
public:
    void WriteInteger(const QString& key, const QString& name, qint32 value);
    void WriteString(const QString& key, const QString& name, const QString& value);

private:
    friend class UserStore;
    struct Write {
        QString key;
        RegValue value;
    };
    std::vector<Write> writes_;
};

// One open key below HKEY_CURRENT_USER, as handed out by UserStore::OpenKey.
class UserStoreKey {
public:
    // The integer value; throws StoreError when it is missing or not a 32-bit integer.
    qint32 ReadInteger(const QString& name) const;
    // The text of a string or expandable string (unexpanded); empty when the value is
    // missing; throws StoreError when the value is of another type.
    QString ReadString(const QString& name) const;
    bool ValueExists(const QString& name) const;
    // Writes the value into the file as it is now (see UserStore); throws StoreError when
    // it cannot be saved (the file then keeps its previous content).
    void WriteInteger(const QString& name, qint32 value);
    void WriteString(const QString& name, const QString& value);

    // Full path including the hive, e.g. "HKEY_CURRENT_USER\Control Panel\Desktop".
    const QString& Path() const { return path_; }

private:
    friend class UserStore;
    UserStoreKey(UserStore& store, QString path) : store_(&store), path_(std::move(path)) {}

    UserStore* store_;
    QString path_;
};

// The per-user typed store: the keys and values of HKEY_CURRENT_USER, kept in one REGEDIT4
// file that other processes change too (the setup dialog, a password change, the show).
//
// Every read sees the file as it is now: before each read the store looks at the file's
// stamp (one stat) and reads it again when another process replaced or edited it. Every
// write takes the store's lock, reads the file again, changes only its own value and
// saves the whole file atomically (temporary file beside it, fsync, rename), mode 0600, in
// a folder made 0700, so no process saves over what another stored meanwhile. A settings
// file that is a symbolic link stays one (the regular file it names is replaced in its own
// folder, or made there when that folder exists); a file without write permission is
// never written (the write fails).
//
// Lines of the file that cannot be read are named once on standard error and kept as they
// are. A file of which not one line can be read (or larger than kMaxStoreFileBytes, or
// that cannot be opened) reads as an empty store; when it lies in the settings folder it
// is moved aside to "<file>.broken-<time>" before the first write, so nothing the user had
// is lost.
//
// Anything else is never opened, moved, replaced or written: something other than a
// regular file at the path or at the end of its link (a device such as /dev/null, a FIFO,
// a folder), a link that cannot be followed or that names a file in a missing folder, and
// an unreadable file elsewhere that the settings file links to (someone's notes). The
// store then reads as empty, says once on standard error that it will not write there,
// and every write fails with that reason.
//
// A store object belongs to one thread; stores in several threads or processes may share
// the file.
class UserStore {
public:
    // ${XDG_CONFIG_HOME:-$HOME/.config}/halverin/user.reg
    static QString DefaultPath();

    explicit UserStore(QString filePath = DefaultPath());
    // Keys handed out point at their store, so a store stays where it was made.
    UserStore(const UserStore&) = delete;
    UserStore& operator=(const UserStore&) = delete;

    const QString& FilePath() const { return filePath_; }
    // True while an unreadable file is waiting to be moved aside by the next write.
    bool HasBrokenFile() const;
    // Why writes leave the file alone, a sentence; empty while they may write it.
    QString WriteRefusal() const;
    // Where the unreadable file was moved; empty until that happened.
    const QString& SetAsidePath() const { return setAsidePath_; }

    // Key paths are relative to HKEY_CURRENT_USER; a leading backslash is allowed
    // ("\Software\Example" and "Software\Example" are the same key). Names compare
    // case-insensitively.
    bool KeyExists(const QString& key) const;
    // Opens a key; without canCreate a missing key throws StoreError, with it the key is
    // created and saved at once.
    UserStoreKey OpenKey(const QString& key, bool canCreate);

    // Saves the batch's values in their order with one rewrite of the file. A value that
    // cannot be written (a key or name that cannot be stored, a value too long, beforeWrite
    // throwing) ends the batch there: the values before it are saved and its StoreError is
    // thrown, as if each had been written alone. When the file cannot be saved, none of
    // them is. An empty batch writes nothing.
    void Write(const UserStoreBatch& batch);

    // Test seams. beforeWrite runs before each value write (of a batch too) and may throw
    // StoreError to fail it; beforeRename runs when the temporary file is complete, just
    // before it replaces the real file (once per rewrite), and may throw to interrupt the
    // save there.
    struct Hooks {
        std::function<void(const QString& keyPath, const QString& valueName)> beforeWrite;
        std::function<void(const QString& temporaryPath)> beforeRename;
    };
    void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }

private:
    friend class UserStoreKey;

    QString FullPath(const QString& key) const;
    // The current file's document, read again when the file is not the one last read.
    const RegDocument& Current() const;
    void Reload(const StoreFileStamp& stamp) const;
    // Names the file's trouble on standard error, once however often it is read again.
    void ReportOnce(const std::string& message) const;
    // The file cannot be read as settings, for the reason given.
    void MarkUnreadable(const StoreTarget& target, const std::string& reason) const;
    // Why a write must leave the target alone, given what the last read found; empty when
    // it may replace the file (moving an unreadable one aside first).
    QString RefusalFor(const StoreTarget& target) const;
    const RegValue* FindValue(const QString& keyPath, const QString& name) const;
    // Throws when the value cannot be written under the key (full path).
    void CheckWrite(const QString& keyPath, const RegValue& value);
    void WriteValue(const QString& keyPath, RegValue value);
    // Under the lock: applies the change to the file as it is now and saves the result;
    // throws StoreError.
    void Change(const std::function<void(RegDocument&)>& change);

    QString filePath_;
    QString setAsidePath_;
    Hooks hooks_;
    // What the file held when it was last read; reads refresh it, hence mutable.
    mutable RegDocument document_;
    mutable StoreFileStamp stamp_;
    mutable bool brokenFileOnDisk_ = false; // a regular file that cannot be read as settings
    mutable std::string unreadableReason_;  // why, while brokenFileOnDisk_
    mutable QString refusal_;               // WriteRefusal() as the last read found it
    // Unreadable lines already named on standard error: the line's bytes and which of the
    // lines with these bytes it is.
    mutable QSet<std::pair<QByteArray, int>> reportedLines_;
    mutable std::string lastReport_; // the file's trouble last named on standard error
};
