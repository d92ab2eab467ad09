#include "platform/store/UserStore.h"

#include "platform/store/StoreLock.h"
#include "platform/store/UserStoreFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <exception>

namespace {

const QString kHive = QStringLiteral("HKEY_CURRENT_USER");

[[noreturn]] void fail(const QString& message) { throw StoreError(message.toStdString()); }

// A file above the limit would be refused by every later read.
[[noreturn]] void failTooLarge(const QString& path)
{
    fail(QStringLiteral("The settings file \"%1\" would grow beyond %2 MB.")
             .arg(path)
             .arg(kMaxStoreFileBytes >> 20));
}

RegValue integerValue(const QString& name, qint32 value)
{
    RegValue v;
    v.name = name;
    v.kind = RegValue::Kind::Dword;
    v.dword = quint32(value);
    return v;
}

RegValue stringValue(const QString& name, const QString& value)
{
    RegValue v;
    v.name = name;
    v.kind = RegValue::Kind::String;
    v.text = value;
    return v;
}

} // namespace

QString UserStore::DefaultPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative setting.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/halverin/user.reg");
}

UserStore::UserStore(QString filePath) : filePath_(std::move(filePath)) { Current(); }

const RegDocument& UserStore::Current() const
{
    const StoreFileStamp stamp = StampStoreFile(filePath_);
    if (!(stamp == stamp_))
        Reload(stamp);
    return document_;
}

void UserStore::ReportOnce(const std::string& message) const
{
    // A path that cannot even be looked at is looked at again at every read.
    if (lastReport_ == message)
        return;
    lastReport_ = message;
    std::fprintf(stderr, "%s\n", message.c_str());
}

QString UserStore::RefusalFor(const StoreTarget& target) const
{
    const QString settings = QStringLiteral("The settings file \"%1\"").arg(filePath_);
    switch (target.kind) {
    case StoreTarget::Kind::Unreachable:
        return QStringLiteral("Cannot follow the settings file \"%1\": %2.")
            .arg(filePath_, target.what);
    case StoreTarget::Kind::Special:
        return target.linked
                   ? QStringLiteral("%1 links to \"%2\", which is %3, not a regular file.")
                         .arg(settings, target.path, target.what)
                   : QStringLiteral("%1 is %2, not a regular file.").arg(settings, target.what);
    case StoreTarget::Kind::Missing:
        // A link into a folder that is not there (a drive not mounted): no folders are made
        // for it.
        if (target.linked && !target.folderExists)
            return QStringLiteral("%1 links to \"%2\", in a folder that does not exist.")
                .arg(settings, target.path);
        return {};
    case StoreTarget::Kind::Regular:
        // Only the settings folder is the store's own to put a copy aside in.
        if (brokenFileOnDisk_ && !target.inSettingsFolder)
            return QString::fromStdString(unreadableReason_) +
                   QStringLiteral(" %1 links to it, outside the settings folder.").arg(settings);
        return {};
    }
    return {};
}

void UserStore::MarkUnreadable(const StoreTarget& target, const std::string& reason) const
{
    brokenFileOnDisk_ = true;
    unreadableReason_ = reason.ends_with('.') ? reason : reason + '.';
    refusal_ = RefusalFor(target);
    if (refusal_.isEmpty())
        ReportOnce(unreadableReason_ +
                   " The store reads as empty; the file will be kept aside at the next save.");
    else
        ReportOnce(refusal_.toStdString() +
                   " The program runs on its defaults and will not write there.");
}

void UserStore::Reload(const StoreFileStamp& stamp) const
{
    document_ = RegDocument();
    brokenFileOnDisk_ = false;
    unreadableReason_.clear();
    stamp_ = stamp;
    const StoreTarget target = InspectStoreTarget(filePath_);
    refusal_ = RefusalFor(target);
    if (!refusal_.isEmpty()) {
        // Not even opened: a device or FIFO may act on being opened.
        ReportOnce(refusal_.toStdString() +
                   " The program runs on its defaults and will not write there.");
        return;
    }
    StoreFileContent content;
    try {
        content = ReadStoreFile(target.path);
    } catch (const StoreError& error) {
        // Too large, no permission, or something else in its place since the look above:
        // treated like a file of which nothing can be read.
        MarkUnreadable(target, error.what());
        return;
    }
    stamp_ = content.stamp;
    if (!content.bytes)
        return; // no file yet: an empty store
    ParsedRegFile parsed = ParseRegFile(*content.bytes);
    if (!parsed.recognised) {
        MarkUnreadable(target, "Settings file \"" + target.path.toStdString() +
                                   "\": nothing in it can be read.");
        return;
    }
    document_ = std::move(parsed.document);
    if (parsed.unreadableLines.empty())
        return;
    const QList<QByteArray> lines = content.bytes->split('\n');
    QHash<QByteArray, int> occurrences;
    for (int number : parsed.unreadableLines) {
        // Named once, however often the file is read again and wherever a rewrite moves
        // the line; the text is not shown, since the line may hold the password's hash.
        const QByteArray line = lines.value(number - 1);
        const std::pair<QByteArray, int> seen{line, occurrences[line]++};
        if (reportedLines_.contains(seen))
            continue;
        reportedLines_.insert(seen);
        std::fprintf(stderr,
                     "Settings file \"%s\", line %d: not understood; the line is kept as it is.\n",
                     QFile::encodeName(filePath_).constData(), number);
    }
}

bool UserStore::HasBrokenFile() const
{
    Current();
    return brokenFileOnDisk_ && refusal_.isEmpty();
}

QString UserStore::WriteRefusal() const
{
    Current();
    return refusal_;
}

QString UserStore::FullPath(const QString& key) const
{
    QStringView relative(key);
    if (relative.startsWith(u'\\'))
        relative = relative.mid(1);
    if (relative.endsWith(u'\\'))
        relative.chop(1);
    if (relative.isEmpty())
        return kHive;
    if (relative.contains(QStringLiteral("\\\\")) || !IsStorableName(relative))
        fail(QStringLiteral("The key name \"%1\" is not valid.").arg(key));
    return kHive + u'\\' + relative.toString();
}

bool UserStore::KeyExists(const QString& key) const
{
    try {
        const QString path = FullPath(key);
        return path == kHive || Current().keyExists(path);
    } catch (const StoreError&) {
        return false;
    }
}

UserStoreKey UserStore::OpenKey(const QString& key, bool canCreate)
{
    const QString path = FullPath(key);
    if (path == kHive || Current().keyExists(path))
        return UserStoreKey(*this, path);
    if (!canCreate)
        fail(QStringLiteral("The key \"%1\" does not exist.").arg(path));
    Change([&](RegDocument& document) { document.addKey(path); });
    return UserStoreKey(*this, path);
}

const RegValue* UserStore::FindValue(const QString& keyPath, const QString& name) const
{
    const RegKey* key = Current().findKey(keyPath);
    return key ? key->findValue(name) : nullptr;
}

void UserStore::CheckWrite(const QString& keyPath, const RegValue& value)
{
    if (!IsStorableName(value.name))
        fail(QStringLiteral("The value name \"%1\" is not valid.").arg(value.name));
    if (hooks_.beforeWrite)
        hooks_.beforeWrite(keyPath, value.name);
    // Each character takes at least one byte in the file: no need to format such a value.
    if (value.text.size() > kMaxStoreFileBytes || value.bytes.size() > kMaxStoreFileBytes)
        failTooLarge(filePath_);
}

void UserStore::WriteValue(const QString& keyPath, RegValue value)
{
    CheckWrite(keyPath, value);
    Change([&](RegDocument& document) { document.setValue(keyPath, value); });
}

void UserStore::Write(const UserStoreBatch& batch)
{
    // Each value is checked as a write of its own would be, so that a refusal keeps the
    // values before it; those are then saved together.
    std::vector<std::pair<QString, const RegValue*>> accepted;
    std::exception_ptr refused;
    for (const UserStoreBatch::Write& write : batch.writes_) {
        try {
            const QString keyPath = FullPath(write.key);
            CheckWrite(keyPath, write.value);
            accepted.emplace_back(keyPath, &write.value);
        } catch (const StoreError&) {
            refused = std::current_exception();
            break;
        }
    }
    if (!accepted.empty())
        Change([&](RegDocument& document) {
            for (const auto& [keyPath, value] : accepted)
                document.setValue(keyPath, *value);
        });
    if (refused)
        std::rethrow_exception(refused);
}

void UserStore::Change(const std::function<void(RegDocument&)>& change)
{
    const QString folder = QFileInfo(filePath_).path();
    EnsureStoreFolder(folder);
    const StoreLock lock(folder);
    // Another process may have saved since the last read: start from what is there now.
    RegDocument next = Current();
    // Looked at again under the lock: a link or a folder may have come or gone since the
    // file's stamp last changed.
    const StoreTarget target = InspectStoreTarget(filePath_);
    if (const QString refusal = RefusalFor(target); !refusal.isEmpty())
        fail(refusal + QStringLiteral(" Nothing is written there."));
    RefuseReadOnlyStoreFile(target.path);
    if (lock.held())
        RemoveOrphanedStoreCopies(target.path);

    if (brokenFileOnDisk_) {
        setAsidePath_ = MoveStoreFileAside(target.path);
        next = RegDocument();
    }
    change(next);
    const QByteArray bytes = FormatRegFile(next);
    if (bytes.size() > kMaxStoreFileBytes)
        failTooLarge(filePath_);
    WriteStoreFileAtomically(target.path, bytes, hooks_.beforeRename);
    document_ = std::move(next);
    brokenFileOnDisk_ = false;
    unreadableReason_.clear();
    refusal_.clear();
    stamp_ = StampStoreFile(filePath_);
}

qint32 UserStoreKey::ReadInteger(const QString& name) const
{
    const RegValue* value = store_->FindValue(path_, name);
    if (!value)
        fail(QStringLiteral("The value \"%1\" does not exist.").arg(name));
    if (value->kind == RegValue::Kind::Dword)
        return qint32(value->dword);
    // regedit writes a dword in hex form only when asked to; four little-endian bytes.
    if (value->kind == RegValue::Kind::Hex && value->hexType == RegValue::kTypeDword &&
        value->bytes.size() == 4) {
        const auto* b = reinterpret_cast<const uchar*>(value->bytes.constData());
        return qint32(quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 |
                      quint32(b[3]) << 24);
    }
    fail(QStringLiteral("The value \"%1\" is not an integer.").arg(name));
}

QString UserStoreKey::ReadString(const QString& name) const
{
    const RegValue* value = store_->FindValue(path_, name);
    if (!value)
        return {};
    if (value->kind == RegValue::Kind::String)
        return value->text;
    if (value->kind == RegValue::Kind::Hex &&
        (value->hexType == RegValue::kTypeString || value->hexType == RegValue::kTypeExpandString))
        return DecodeUtf16String(value->bytes);
    fail(QStringLiteral("The value \"%1\" is not a string.").arg(name));
}

bool UserStoreKey::ValueExists(const QString& name) const
{
    return store_->FindValue(path_, name) != nullptr;
}

void UserStoreKey::WriteInteger(const QString& name, qint32 value)
{
    store_->WriteValue(path_, integerValue(name, value));
}

void UserStoreKey::WriteString(const QString& name, const QString& value)
{
    store_->WriteValue(path_, stringValue(name, value));
}

void UserStoreBatch::WriteInteger(const QString& key, const QString& name, qint32 value)
{
    writes_.push_back({key, integerValue(name, value)});
}

void UserStoreBatch::WriteString(const QString& key, const QString& name, const QString& value)
{
    writes_.push_back({key, stringValue(name, value)});
}
