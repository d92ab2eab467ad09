#include "platform/store/RegFile.h"

#include <QStringDecoder>

namespace {

constexpr QLatin1StringView kHeader("REGEDIT4");
constexpr int kMaxDwordDigits = 8;
// regedit wraps hex data before this column.
constexpr int kHexLineWidth = 76;

bool equalsIgnoringCase(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isHexDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c.unicode() > 0x7f || !isxdigit(c.unicode()))
            return false;
    return true;
}

// Reads a quoted text starting at text[pos] == '"'. Backslash escapes a backslash or a
// quote; any other backslash stands for itself, as in hand-written files. On success pos
// is just past the closing quote.
std::optional<QString> readQuoted(QStringView text, qsizetype& pos)
{
    QString out;
    for (qsizetype i = pos + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            pos = i + 1;
            return out;
        }
        if (c == u'\\' && i + 1 < text.size() && (text[i + 1] == u'\\' || text[i + 1] == u'"')) {
            out += text[++i];
            continue;
        }
        out += c;
    }
    return std::nullopt; // no closing quote: the line was cut off
}

QString quoted(QStringView text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (QChar c : text) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

std::optional<QByteArray> parseHexBytes(QStringView list)
{
    QByteArray bytes;
    if (list.trimmed().isEmpty())
        return bytes;
    for (QStringView item : list.split(u',')) {
        item = item.trimmed();
        if (!isHexDigits(item) || item.size() > 2)
            return std::nullopt;
        bytes.append(char(item.toUInt(nullptr, 16)));
    }
    return bytes;
}

// The physical lines of the file, each without its line break.
class LineReader {
public:
    explicit LineReader(QStringView text) : m_lines(text.split(u'\n')) {}

    bool atEnd() const { return m_next >= m_lines.size(); }
    QStringView next()
    {
        QStringView line = m_lines[m_next++];
        if (line.endsWith(u'\r'))
            line.chop(1);
        return line;
    }

private:
    QList<QStringView> m_lines;
    qsizetype m_next = 0;
};

// The data of a value line after '='; hex data may pull continuation lines from the reader.
std::optional<RegValue> parseData(QStringView data, LineReader& lines)
{
    RegValue value;
    if (data.startsWith(u'"')) {
        qsizetype pos = 0;
        auto text = readQuoted(data, pos);
        if (!text || !data.mid(pos).trimmed().isEmpty())
            return std::nullopt;
        value.kind = RegValue::Kind::String;
        value.text = *text;
        return value;
    }
    if (data.startsWith(u"dword:", Qt::CaseInsensitive)) {
        const QStringView digits = data.mid(6).trimmed();
        if (!isHexDigits(digits))
            return std::nullopt;
        if (digits.size() > kMaxDwordDigits) {
            value.kind = RegValue::Kind::Unreadable;
            value.raw = data.trimmed().toString();
            return value;
        }
        value.kind = RegValue::Kind::Dword;
        value.dword = digits.toUInt(nullptr, 16);
        return value;
    }
    if (data.startsWith(u"hex", Qt::CaseInsensitive)) {
        QStringView rest = data.mid(3);
        unsigned type = RegValue::kTypeBinary;
        if (rest.startsWith(u'(')) {
            const qsizetype close = rest.indexOf(u')');
            if (close < 0 || !isHexDigits(rest.mid(1, close - 1)) || close - 1 > 8)
                return std::nullopt;
            type = rest.mid(1, close - 1).toUInt(nullptr, 16);
            rest = rest.mid(close + 1);
        }
        if (!rest.startsWith(u':'))
            return std::nullopt;
        QString list = rest.mid(1).trimmed().toString();
        while (list.endsWith(u'\\')) {
            list.chop(1);
            if (lines.atEnd())
                return std::nullopt; // continuation promised but the file ends
            list += lines.next().trimmed();
        }
        auto bytes = parseHexBytes(list);
        if (!bytes)
            return std::nullopt;
        value.kind = RegValue::Kind::Hex;
        value.hexType = type;
        value.bytes = *bytes;
        return value;
    }
    return std::nullopt;
}

std::optional<RegValue> parseValueLine(QStringView line, LineReader& lines)
{
    QString name;
    qsizetype pos = 0;
    if (line.startsWith(u'@')) {
        pos = 1;
    } else {
        auto quotedName = readQuoted(line, pos);
        if (!quotedName)
            return std::nullopt;
        name = *quotedName;
    }
    QStringView rest = line.mid(pos).trimmed();
    if (!rest.startsWith(u'='))
        return std::nullopt;
    auto value = parseData(rest.mid(1).trimmed(), lines);
    if (value)
        value->name = name;
    return value;
}

bool isValidKeyPath(QStringView path)
{
    if (path.isEmpty() || path.startsWith(u'-')) // "[-KEY]" deletes keys in import files
        return false;
    for (QStringView part : path.split(u'\\'))
        if (part.isEmpty())
            return false;
    return true;
}

void appendHexValue(QString& out, const QString& head, const QByteArray& bytes)
{
    QString line = head;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const bool last = i + 1 == bytes.size();
        QString item = QStringLiteral("%1").arg(uchar(bytes[i]), 2, 16, QChar(u'0'));
        if (!last)
            item += u',';
        if (line.size() + item.size() > kHexLineWidth) {
            out += line + QStringLiteral("\\\n");
            line = QStringLiteral("  ");
        }
        line += item;
    }
    out += line + u'\n';
}

void appendValue(QString& out, const RegValue& value)
{
    const QString head = (value.name.isEmpty() ? QStringLiteral("@") : quoted(value.name)) + u'=';
    switch (value.kind) {
    case RegValue::Kind::Dword:
        out += head + QStringLiteral("dword:%1\n").arg(value.dword, 8, 16, QChar(u'0'));
        return;
    case RegValue::Kind::String:
        if (value.text.contains(u'\n') || value.text.contains(u'\r') || value.text.contains(QChar(0)))
            appendHexValue(out, head + QStringLiteral("hex(1):"), EncodeUtf16String(value.text));
        else
            out += head + quoted(value.text) + u'\n';
        return;
    case RegValue::Kind::Hex:
        appendHexValue(out,
                       head + (value.hexType == RegValue::kTypeBinary
                                   ? QStringLiteral("hex:")
                                   : QStringLiteral("hex(%1):").arg(value.hexType, 0, 16)),
                       value.bytes);
        return;
    case RegValue::Kind::Unreadable:
        out += head + value.raw + u'\n';
        return;
    }
}

} // namespace

RegValue* RegKey::findValue(QStringView name)
{
    for (RegValue& v : values)
        if (equalsIgnoringCase(v.name, name))
            return &v;
    return nullptr;
}

const RegValue* RegKey::findValue(QStringView name) const
{
    return const_cast<RegKey*>(this)->findValue(name);
}

RegKey* RegDocument::findKey(QStringView path)
{
    for (RegKey& k : keys)
        if (equalsIgnoringCase(k.path, path))
            return &k;
    return nullptr;
}

const RegKey* RegDocument::findKey(QStringView path) const
{
    return const_cast<RegDocument*>(this)->findKey(path);
}

bool RegDocument::keyExists(QStringView path) const
{
    for (const RegKey& k : keys) {
        if (equalsIgnoringCase(k.path, path))
            return true;
        if (k.path.size() > path.size() && k.path[path.size()] == u'\\'
            && equalsIgnoringCase(QStringView(k.path).left(path.size()), path))
            return true;
    }
    return false;
}

RegKey& RegDocument::addKey(const QString& path)
{
    if (RegKey* existing = findKey(path))
        return *existing;
    keys.push_back(RegKey{path, {}});
    return keys.back();
}

void RegDocument::setValue(const QString& path, const RegValue& value)
{
    RegKey& key = addKey(path);
    if (RegValue* existing = key.findValue(value.name)) {
        const QString spelling = existing->name;
        *existing = value;
        existing->name = spelling;
    } else {
        key.values.push_back(value);
    }
}

std::optional<RegDocument> ParseRegFile(const QByteArray& bytes)
{
    if (bytes.contains('\0'))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;

    LineReader lines(QStringView(text).startsWith(QChar(0xfeff)) ? QStringView(text).mid(1)
                                                                 : QStringView(text));
    if (lines.atEnd() || lines.next().trimmed() != kHeader)
        return std::nullopt;

    RegDocument document;
    QString currentKey;
    while (!lines.atEnd()) {
        const QStringView line = lines.next().trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                return std::nullopt;
            const QStringView path = line.mid(1, line.size() - 2);
            if (!isValidKeyPath(path))
                return std::nullopt;
            currentKey = document.addKey(path.toString()).path;
            continue;
        }
        if (currentKey.isEmpty() || !(line.startsWith(u'"') || line.startsWith(u'@')))
            return std::nullopt;
        auto value = parseValueLine(line, lines);
        if (!value)
            return std::nullopt;
        document.setValue(currentKey, *value);
    }
    return document;
}

QByteArray FormatRegFile(const RegDocument& document)
{
    QString out = kHeader + u'\n';
    for (const RegKey& key : document.keys) {
        out += u'\n' + (u'[' + key.path + u']') + u'\n';
        for (const RegValue& value : key.values)
            appendValue(out, value);
    }
    out += u'\n';
    return out.toUtf8();
}

bool IsStorableName(QStringView name)
{
    return !name.contains(u'\n') && !name.contains(u'\r') && !name.contains(QChar(0));
}

QString DecodeUtf16String(const QByteArray& bytes)
{
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t c = char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8));
        if (c == 0)
            break;
        text += QChar(c);
    }
    return text;
}

QByteArray EncodeUtf16String(QStringView text)
{
    QByteArray bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    bytes.append(2, '\0');
    return bytes;
}
