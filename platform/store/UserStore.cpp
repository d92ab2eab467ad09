#include "platform/store/UserStore.h"

#include "platform/store/UserStoreFile.h"

#include <QDir>

namespace {

const QString kHive = QStringLiteral("HKEY_CURRENT_USER");

[[noreturn]] void fail(const QString& message) { throw StoreError(message.toStdString()); }

} // namespace

QString UserStore::DefaultPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative setting.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/halverin/user.reg");
}

UserStore::UserStore(QString filePath) : m_filePath(std::move(filePath))
{
    try {
        const auto bytes = ReadStoreFile(m_filePath);
        if (!bytes)
            return; // no file yet: an empty store
        if (auto document = ParseRegFile(*bytes))
            m_document = std::move(*document);
        else
            m_brokenFileOnDisk = true;
    } catch (const StoreError&) {
        m_brokenFileOnDisk = true; // unreadable: treated like an unparseable file
    }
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
        return path == kHive || m_document.keyExists(path);
    } catch (const StoreError&) {
        return false;
    }
}

UserStoreKey UserStore::OpenKey(const QString& key, bool canCreate)
{
    const QString path = FullPath(key);
    if (path == kHive || m_document.keyExists(path))
        return UserStoreKey(*this, path);
    if (!canCreate)
        fail(QStringLiteral("The key \"%1\" does not exist.").arg(path));
    RegDocument next = m_document;
    next.addKey(path);
    Commit(next);
    return UserStoreKey(*this, path);
}

const RegValue* UserStore::FindValue(const QString& keyPath, const QString& name) const
{
    const RegKey* key = m_document.findKey(keyPath);
    return key ? key->findValue(name) : nullptr;
}

void UserStore::WriteValue(const QString& keyPath, RegValue value)
{
    if (!IsStorableName(value.name))
        fail(QStringLiteral("The value name \"%1\" is not valid.").arg(value.name));
    if (m_hooks.beforeWrite)
        m_hooks.beforeWrite(keyPath, value.name);
    RegDocument next = m_document;
    next.setValue(keyPath, value);
    Commit(next);
}

void UserStore::Commit(const RegDocument& next)
{
    if (m_brokenFileOnDisk)
        MoveBrokenFileAside();
    WriteStoreFileAtomically(m_filePath, FormatRegFile(next), m_hooks.beforeRename);
    m_document = next;
}

void UserStore::MoveBrokenFileAside()
{
    m_setAsidePath = MoveStoreFileAside(m_filePath);
    m_brokenFileOnDisk = false;
}

qint32 UserStoreKey::ReadInteger(const QString& name) const
{
    const RegValue* value = m_store->FindValue(m_path, name);
    if (!value)
        fail(QStringLiteral("The value \"%1\" does not exist.").arg(name));
    if (value->kind == RegValue::Kind::Dword)
        return qint32(value->dword);
    // regedit writes a dword in hex form only when asked to; four little-endian bytes.
    if (value->kind == RegValue::Kind::Hex && value->hexType == RegValue::kTypeDword
        && value->bytes.size() == 4) {
        const auto* b = reinterpret_cast<const uchar*>(value->bytes.constData());
        return qint32(quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24);
    }
    fail(QStringLiteral("The value \"%1\" is not an integer.").arg(name));
}

QString UserStoreKey::ReadString(const QString& name) const
{
    const RegValue* value = m_store->FindValue(m_path, name);
    if (!value)
        return {};
    if (value->kind == RegValue::Kind::String)
        return value->text;
    if (value->kind == RegValue::Kind::Hex
        && (value->hexType == RegValue::kTypeString || value->hexType == RegValue::kTypeExpandString))
        return DecodeUtf16String(value->bytes);
    fail(QStringLiteral("The value \"%1\" is not a string.").arg(name));
}

bool UserStoreKey::ValueExists(const QString& name) const
{
    return m_store->FindValue(m_path, name) != nullptr;
}

void UserStoreKey::WriteInteger(const QString& name, qint32 value)
{
    RegValue v;
    v.name = name;
    v.kind = RegValue::Kind::Dword;
    v.dword = quint32(value);
    m_store->WriteValue(m_path, std::move(v));
}

void UserStoreKey::WriteString(const QString& name, const QString& value)
{
    RegValue v;
    v.name = name;
    v.kind = RegValue::Kind::String;
    v.text = value;
    m_store->WriteValue(m_path, std::move(v));
}
