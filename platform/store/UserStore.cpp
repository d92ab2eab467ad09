#include "platform/store/UserStore.h"

#include "platform/store/StoreLock.h"
#include "platform/store/UserStoreFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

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

void UserStore::ReportBrokenFile(const std::string& reason) const
{
    // A path that cannot even be looked at is read again at every read: name it once.
    if (lastBrokenReason_ == reason)
        return;
    lastBrokenReason_ = reason;
    std::fprintf(stderr,
                 "%s%s The store reads as empty; the file will be kept aside at the next save.\n",
                 reason.c_str(), reason.ends_with('.') ? "" : ".");
}

void UserStore::Reload(const StoreFileStamp& stamp) const
{
    document_ = RegDocument();
    brokenFileOnDisk_ = false;
    stamp_ = stamp;
    StoreFileContent content;
    try {
        content = ReadStoreFile(filePath_);
    } catch (const StoreError& error) {
        // Unreadable (a folder or FIFO in its place, too large, no permission): treated
        // like a file of which nothing can be read.
        brokenFileOnDisk_ = true;
        ReportBrokenFile(error.what());
        return;
    }
    stamp_ = content.stamp;
    if (!content.bytes)
        return; // no file yet: an empty store
    ParsedRegFile parsed = ParseRegFile(*content.bytes);
    if (!parsed.recognised) {
        brokenFileOnDisk_ = true;
        ReportBrokenFile("Settings file \"" + filePath_.toStdString() +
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
    return brokenFileOnDisk_;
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

void UserStore::WriteValue(const QString& keyPath, RegValue value)
{
    if (!IsStorableName(value.name))
        fail(QStringLiteral("The value name \"%1\" is not valid.").arg(value.name));
    if (hooks_.beforeWrite)
        hooks_.beforeWrite(keyPath, value.name);
    // Each character takes at least one byte in the file: no need to format such a value.
    if (value.text.size() > kMaxStoreFileBytes || value.bytes.size() > kMaxStoreFileBytes)
        failTooLarge(filePath_);
    Change([&](RegDocument& document) { document.setValue(keyPath, value); });
}

void UserStore::Change(const std::function<void(RegDocument&)>& change)
{
    const QString folder = QFileInfo(filePath_).path();
    EnsureStoreFolder(folder);
    const StoreLock lock(folder);
    const QString target = ResolveStoreLink(filePath_);
    RefuseReadOnlyStoreFile(target);
    if (lock.held())
        RemoveOrphanedStoreCopies(target);

    // Another process may have saved since the last read: start from what is there now.
    RegDocument next = Current();
    if (brokenFileOnDisk_) {
        setAsidePath_ = MoveStoreFileAside(target);
        next = RegDocument();
    }
    change(next);
    const QByteArray bytes = FormatRegFile(next);
    if (bytes.size() > kMaxStoreFileBytes)
        failTooLarge(filePath_);
    WriteStoreFileAtomically(target, bytes, hooks_.beforeRename);
    document_ = std::move(next);
    brokenFileOnDisk_ = false;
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
    RegValue v;
    v.name = name;
    v.kind = RegValue::Kind::Dword;
    v.dword = quint32(value);
    store_->WriteValue(path_, std::move(v));
}

void UserStoreKey::WriteString(const QString& name, const QString& value)
{
    RegValue v;
    v.name = name;
    v.kind = RegValue::Kind::String;
    v.text = value;
    store_->WriteValue(path_, std::move(v));
}
