#include "saver/RunMode.h"

namespace {
bool Matches(const QString& s, char letter)
{
    if (s.size() >= 2 && (s[0] == QLatin1Char('/') || s[0] == QLatin1Char('-')) &&
        s[1] == QLatin1Char(letter))
        return true;
    return !s.isEmpty() && s[0] == QLatin1Char(letter);
}
} // namespace

QString SwitchText(const char* argument)
{
    QByteArray bytes(argument ? argument : "");
    for (char& c : bytes)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return QString::fromLocal8Bit(bytes);
}

bool IsPasswordSwitch(const QString& s) { return Matches(s, 'A'); }
bool IsPreviewSwitch(const QString& s) { return Matches(s, 'P'); }
bool IsConfigureSwitch(const QString& s) { return s.isEmpty() || Matches(s, 'C'); }

RunMode DecideRunMode(const QString& s)
{
    if (IsPasswordSwitch(s))
        return RunMode::PasswordChange;
    if (IsPreviewSwitch(s))
        return RunMode::Preview;
    if (IsConfigureSwitch(s))
        return RunMode::Configure;
    return RunMode::Show;
}

std::optional<unsigned long> ParseWindowHandle(const QString& handleText)
{
    if (handleText.isEmpty() || handleText.size() > 20)
        return std::nullopt;
    for (QChar c : handleText)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qulonglong value = handleText.toULongLong(&ok);
    if (!ok || value > 0xffffffffull) // X window ids are 32 bits
        return std::nullopt;
    return static_cast<unsigned long>(value);
}

namespace {
std::optional<unsigned long> ParseXWindowId(QString text)
{
    text = text.trimmed();
    bool ok = false;
    qulonglong value = 0;
    if (text.startsWith(QLatin1String("0X"), Qt::CaseInsensitive))
        value = text.mid(2).toULongLong(&ok, 16);
    else if (ParseWindowHandle(text))
        return ParseWindowHandle(text);
    if (!ok || value == 0 || value > 0xffffffffull)
        return std::nullopt;
    return static_cast<unsigned long>(value);
}
} // namespace

ShowTarget DecideShowTarget(const QString& firstArgument, const QString& secondArgument,
                            const QByteArray& environmentWindow)
{
    const auto embeddedIn = [](std::optional<unsigned long> window, bool mayPlayMusic) {
        if (!window)
            return ShowTarget{ShowTarget::Kind::NoWindow, 0, false};
        return ShowTarget{ShowTarget::Kind::Embedded, *window, mayPlayMusic};
    };
    if (firstArgument.compare(QLatin1String("-WINDOW-ID"), Qt::CaseInsensitive) == 0)
        return embeddedIn(ParseXWindowId(secondArgument), false);
    const bool root = firstArgument.compare(QLatin1String("-ROOT"), Qt::CaseInsensitive) == 0 ||
                      firstArgument.compare(QLatin1String("--ROOT"), Qt::CaseInsensitive) == 0;
    if (root && !environmentWindow.isEmpty())
        return embeddedIn(ParseXWindowId(QString::fromLatin1(environmentWindow)), true);
    return ShowTarget{};
}
