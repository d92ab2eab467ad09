#include "common/FileNameText.h"

#include <QStringDecoder>

#include <cstdint>

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // bytes 0x80..0xFF map to U+DC80..U+DCFF

// Whether text[i] stands for a byte that was not UTF-8: a low surrogate of the escape range
// that is not the second half of a pair.
bool IsEscapedByteAt(QStringView text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    return c >= 0xDC80 && c <= 0xDCFF && !(i > 0 && QChar::isHighSurrogate(text[i - 1].unicode()));
}

// The length of the valid UTF-8 sequence at the start of bytes and its code point; 0 when
// the sequence is not valid (overlong, a surrogate, past U+10FFFF, cut short).
int ValidSequence(QByteArrayView bytes, qsizetype at, char32_t& codePoint)
{
    const auto byte = [&](qsizetype i) { return std::uint8_t(bytes[at + i]); };
    const std::uint8_t lead = byte(0);
    int length;
    char32_t minimum;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() - at < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString TextFromFileName(QByteArrayView bytes)
{
    // Nearly every name is valid UTF-8: the toolkit's decoder takes it at its own speed, and
    // only a name it rejects is read byte by byte.
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                    QStringDecoder::Flag::ConvertInitialBom);
    QString decoded = strict.decode(bytes);
    if (!strict.hasError())
        return decoded;
    QString text;
    text.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t codePoint = 0;
        const int length = ValidSequence(bytes, at, codePoint);
        if (length == 0) {
            text += QChar(char16_t(kEscapeBase + std::uint8_t(bytes[at])));
            ++at;
            continue;
        }
        text += QString::fromUcs4(&codePoint, 1);
        at += length;
    }
    return text;
}

QByteArray FileNameFromText(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype runStart = 0; // the text since the last escaped byte, converted in one go
    const auto flush = [&](qsizetype end) {
        bytes += QStringView(text).sliced(runStart, end - runStart).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (IsEscapedByteAt(text, i)) {
            flush(i);
            bytes += char(text[i].unicode() - kEscapeBase);
            runStart = i + 1;
        }
    }
    flush(text.size());
    return bytes;
}

QString ReadableFileName(const QString& text)
{
    QString readable = text;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (IsEscapedByteAt(text, i))
            readable[i] = QChar(QChar::ReplacementCharacter);
    return readable;
}
