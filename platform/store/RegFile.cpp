#include "platform/store/RegFile.h"

#include "common/FileNameText.h"

#include <optional>

namespace {

constexpr QLatin1StringView kHeader("REGEDIT4");
constexpr int kMaxDwordDigits = 8;
// regedit wraps hex data before this column.
constexpr int kHexLineWidth = 76;

// The form names and paths are looked up by.
QString folded(QStringView text) { return text.toString().toCaseFolded(); }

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

// Appends the text in quotes, escaped; straight into out, since a value may be megabytes.
void appendQuoted(QString& out, QStringView text)
{
    out += u'"';
    if (!text.contains(u'\\') && !text.contains(u'"')) {
        out += text;
    } else {
        out.reserve(out.size() + text.size() + 1);
        for (QChar c : text) {
            if (c == u'\\' || c == u'"')
                out += u'\\';
            out += c;
        }
    }
    out += u'"';
}

// What follows the data of a line: nothing, or a comment. False for anything else.
bool takeTrailingComment(QStringView rest, QString& comment)
{
    rest = rest.trimmed();
    if (rest.isEmpty())
        return true;
    if (!rest.startsWith(u';'))
        return false;
    comment = rest.toString();
    return true;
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

// The physical lines of the file, each without its line break; a line that holds a zero
// byte has no text and can only be kept as its bytes. Bytes that are not UTF-8 are carried
// in the lossless text form of file names: a string value may be a folder's name in another
// encoding, and it must come back out byte for byte.
class Lines {
public:
    explicit Lines(const QByteArray& bytes)
    {
        QByteArrayView all(bytes);
        if (all.startsWith("\xef\xbb\xbf"))
            all = all.sliced(3);
        while (!all.isEmpty()) {
            qsizetype end = all.indexOf('\n');
            QByteArrayView line = all.first(end < 0 ? all.size() : end);
            all = end < 0 ? QByteArrayView() : all.sliced(end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            const bool usable = !line.contains('\0');
            QString text = usable ? TextFromFileName(line) : QString();
            bytes_.push_back(line);
            texts_.push_back(usable ? std::optional<QString>(std::move(text)) : std::nullopt);
        }
    }

    int count() const { return int(bytes_.size()); }
    // Valid as long as the bytes the lines were made from.
    QByteArrayView bytes(int i) const { return bytes_[size_t(i)]; }
    const std::optional<QString>& text(int i) const { return texts_[size_t(i)]; }

private:
    std::vector<QByteArrayView> bytes_;
    std::vector<std::optional<QString>> texts_;
};

// Hex data after the ':' on line `first`, continued on the following lines while a line
// ends in a backslash. On success `last` is the last line it took.
std::optional<QByteArray> parseHexData(QStringView data, const Lines& lines, int first, int& last,
                                       QString& comment)
{
    QString list;
    QStringView piece = data;
    last = first;
    for (;;) {
        const qsizetype semicolon = piece.indexOf(u';');
        if (semicolon >= 0) {
            comment = piece.mid(semicolon).trimmed().toString();
            piece = piece.left(semicolon).trimmed();
            if (piece.endsWith(u'\\'))
                return std::nullopt; // a comment cannot sit between continued lines
            list += piece;
            break;
        }
        piece = piece.trimmed();
        if (!piece.endsWith(u'\\')) {
            list += piece;
            break;
        }
        list += piece.chopped(1);
        if (++last >= lines.count() || !lines.text(last))
            return std::nullopt; // continuation promised but the file ends
        piece = *lines.text(last);
    }
    return parseHexBytes(list);
}

// The data of a value line after '='; hex data may take continuation lines.
std::optional<RegValue> parseData(QStringView data, const Lines& lines, int first, int& last)
{
    RegValue value;
    last = first;
    if (data.startsWith(u'"')) {
        qsizetype pos = 0;
        auto text = readQuoted(data, pos);
        if (!text || !takeTrailingComment(data.mid(pos), value.comment))
            return std::nullopt;
        value.kind = RegValue::Kind::String;
        value.text = *text;
        return value;
    }
    if (data.startsWith(u"dword:", Qt::CaseInsensitive)) {
        QStringView digits = data.mid(6);
        const qsizetype semicolon = digits.indexOf(u';');
        if (semicolon >= 0) {
            value.comment = digits.mid(semicolon).trimmed().toString();
            digits = digits.left(semicolon);
        }
        digits = digits.trimmed();
        if (!isHexDigits(digits))
            return std::nullopt;
        if (digits.size() > kMaxDwordDigits) {
            value.kind = RegValue::Kind::Unreadable;
            value.raw = QStringLiteral("dword:") + digits.toString();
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
        auto bytes = parseHexData(rest.mid(1), lines, first, last, value.comment);
        if (!bytes)
            return std::nullopt;
        value.kind = RegValue::Kind::Hex;
        value.hexType = type;
        value.bytes = *bytes;
        return value;
    }
    return std::nullopt;
}

std::optional<RegValue> parseValueLine(QStringView line, const Lines& lines, int first, int& last)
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
    auto value = parseData(rest.mid(1).trimmed(), lines, first, last);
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

// "[path]" with an optional comment after the bracket.
bool parseSectionLine(QStringView line, QString& path, QString& comment)
{
    if (!line.startsWith(u'['))
        return false;
    qsizetype close = line.endsWith(u']') ? line.size() - 1 : -1;
    if (close < 0) {
        // The first "]" that only a comment follows.
        for (qsizetype i = line.indexOf(u']'); i >= 0 && close < 0; i = line.indexOf(u']', i + 1))
            if (line.mid(i + 1).trimmed().startsWith(u';'))
                close = i;
        if (close < 0)
            return false;
        comment = line.mid(close + 1).trimmed().toString();
    }
    const QStringView inner = line.mid(1, close - 1);
    if (!isValidKeyPath(inner))
        return false;
    path = inner.toString();
    return true;
}

void appendHexValue(QString& out, const QString& head, const QByteArray& bytes, const QString& tail)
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
    out += line + tail + u'\n';
}

void appendValue(QString& out, const RegValue& value)
{
    QString head;
    if (value.name.isEmpty())
        head = QStringLiteral("@");
    else
        appendQuoted(head, value.name);
    head += u'=';
    const QString tail = value.comment.isEmpty() ? QString() : u' ' + value.comment;
    switch (value.kind) {
    case RegValue::Kind::Dword:
        out +=
            head + QStringLiteral("dword:%1").arg(value.dword, 8, 16, QChar(u'0')) + tail + u'\n';
        return;
    case RegValue::Kind::String:
        if (value.text.contains(u'\n') || value.text.contains(u'\r') ||
            value.text.contains(QChar(0))) {
            appendHexValue(out, head + QStringLiteral("hex(1):"), EncodeUtf16String(value.text),
                           tail);
        } else {
            out += head;
            appendQuoted(out, value.text);
            out += tail + u'\n';
        }
        return;
    case RegValue::Kind::Hex:
        appendHexValue(out,
                       head + (value.hexType == RegValue::kTypeBinary
                                   ? QStringLiteral("hex:")
                                   : QStringLiteral("hex(%1):").arg(value.hexType, 0, 16)),
                       value.bytes, tail);
        return;
    case RegValue::Kind::Unreadable:
        out += head + value.raw + tail + u'\n';
        return;
    }
}

} // namespace

std::optional<size_t> RegKey::positionOf(QStringView name) const
{
    if (valueCount_ > kScanLimit) {
        const auto found = valueIndex_.constFind(folded(name));
        return found == valueIndex_.cend() ? std::nullopt : std::optional<size_t>(*found);
    }
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].isValue && entries_[i].value.name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return std::nullopt;
}

const RegValue* RegKey::findValue(QStringView name) const
{
    const std::optional<size_t> position = positionOf(name);
    return position ? &entries_[*position].value : nullptr;
}

void RegKey::setValue(const RegValue& value)
{
    if (const std::optional<size_t> position = positionOf(value.name)) {
        RegValue& existing = entries_[*position].value;
        RegValue replacement = value;
        replacement.name = existing.name;
        if (replacement.comment.isEmpty())
            replacement.comment = existing.comment;
        existing = std::move(replacement);
        return;
    }
    entries_.push_back(RegEntry{true, value, {}});
    if (++valueCount_ == kScanLimit + 1) {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].isValue)
                valueIndex_.insert(folded(entries_[i].value.name), i);
    } else if (valueCount_ > kScanLimit) {
        valueIndex_.insert(folded(value.name), entries_.size() - 1);
    }
}

void RegKey::addVerbatim(QByteArray line)
{
    entries_.push_back(RegEntry{false, {}, std::move(line)});
}

const RegKey* RegDocument::findKey(QStringView path) const
{
    const auto found = keyIndex_.constFind(folded(path));
    return found == keyIndex_.cend() ? nullptr : &keys_[*found];
}

bool RegDocument::keyExists(QStringView path) const
{
    const QString lookup = folded(path);
    return keyIndex_.contains(lookup) || parents_.contains(lookup);
}

RegKey& RegDocument::addKey(const QString& path, bool* added)
{
    const QString lookup = folded(path);
    if (const auto found = keyIndex_.constFind(lookup); found != keyIndex_.cend())
        return keys_[*found];
    if (added)
        *added = true;
    // Nearest parent first: once one is known, so are all above it.
    for (qsizetype slash = lookup.lastIndexOf(u'\\'); slash > 0;
         slash = lookup.lastIndexOf(u'\\', slash - 1)) {
        const QString parent = lookup.left(slash);
        if (parents_.contains(parent))
            break;
        parents_.insert(parent);
    }
    keyIndex_.insert(lookup, keys_.size());
    keys_.emplace_back(path);
    return keys_.back();
}

void RegDocument::setValue(const QString& path, const RegValue& value)
{
    addKey(path).setValue(value);
}

RegKey& RegDocument::addUnownedBlock()
{
    keys_.emplace_back(QString());
    return keys_.back();
}

ParsedRegFile ParseRegFile(const QByteArray& bytes)
{
    ParsedRegFile result;
    RegDocument& document = result.document;
    const Lines lines(bytes);

    // Comments and unreadable lines go where they stand: after the entries of the section
    // last opened. Values go to the section their header names; after a section header that
    // cannot be read, they have no section and are kept verbatim with it.
    RegKey* lastSection = nullptr;
    RegKey* valueSection = nullptr;
    bool bodyStarted = false;
    auto keep = [&](int i) {
        if (lastSection)
            lastSection->addVerbatim(lines.bytes(i).toByteArray());
        else
            document.preamble.push_back(lines.bytes(i).toByteArray());
    };
    auto unreadable = [&](int i) {
        result.unreadableLines.push_back(i + 1);
        keep(i);
    };

    for (int i = 0; i < lines.count(); ++i) {
        if (!lines.text(i)) {
            unreadable(i);
            continue;
        }
        const QStringView line = QStringView(*lines.text(i)).trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(u';')) {
            keep(i);
            continue;
        }
        if (!bodyStarted) {
            bodyStarted = true;
            if (line == kHeader) {
                result.recognised = true;
                continue;
            }
        }
        if (line.startsWith(u'[')) {
            QString path, comment;
            if (!parseSectionLine(line, path, comment)) {
                // Its lines must not become part of the key before it: a value added to
                // that key would land among them.
                lastSection = &document.addUnownedBlock();
                valueSection = nullptr;
                unreadable(i);
                continue;
            }
            // A section named twice adds to the first.
            bool isNew = false;
            // Pointers into the document stay valid only until the next key is added.
            lastSection = valueSection = &document.addKey(path, &isNew);
            if (isNew)
                lastSection->setComment(comment);
            result.recognised = true;
            continue;
        }
        int last = i;
        std::optional<RegValue> value;
        if (valueSection && (line.startsWith(u'"') || line.startsWith(u'@')))
            value = parseValueLine(line, lines, i, last);
        if (!value) {
            unreadable(i);
            continue;
        }
        valueSection->setValue(*value);
        result.recognised = true;
        i = last;
    }
    return result;
}

QByteArray FormatRegFile(const RegDocument& document)
{
    QByteArray out = QByteArray(kHeader.data(), kHeader.size()) + '\n';
    for (const QByteArray& line : document.preamble)
        out += line + '\n';
    QString text;
    for (const RegKey& key : document.keys()) {
        out += '\n';
        if (!key.path().isEmpty()) {
            text = u'[' + key.path() + u']';
            if (!key.comment().isEmpty())
                text += u' ' + key.comment();
            out += FileNameFromText(text) + '\n';
        }
        for (const RegEntry& entry : key.entries()) {
            if (!entry.isValue) {
                out += entry.verbatim + '\n';
                continue;
            }
            text.clear();
            appendValue(text, entry.value);
            out += FileNameFromText(text);
        }
    }
    out += '\n';
    return out;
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
