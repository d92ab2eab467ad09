/*
 * Turns the command line into two decisions. SwitchText and SwitchTexts upper-case the arguments,
 * and the tests after them compare with upper-case letters, so raw arguments have to pass through
 * them first. DecideRunMode picks the mode from one switch text, while DecideShowTarget reads the
 * whole list and the environment's window to choose between a full-screen and an embedded show.
 */
#include "saver/RunMode.h"

namespace {
// The letter must be upper-case, and whatever follows it is ignored: "/P", "-P", "P" and "PREVIEW"
// match 'P'. An empty text matches no letter.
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
    // Upper-cased as bytes, before decoding, so that the locale's case rules play no part; a null
    // argument reads as an empty text.
    QByteArray bytes(argument ? argument : "");
    for (char& c : bytes)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return QString::fromLocal8Bit(bytes);
}

QStringList SwitchTexts(int argc, char** argv)
{
    QStringList texts;
    for (int i = 1; i < argc; ++i)
        texts << SwitchText(argv[i]);
    return texts;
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
    // toULongLong alone would also take a sign or surrounding blanks, so "+5" has to be turned
    // away here.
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
    // The prefix counts in either case because the environment's value, unlike the arguments, is
    // not upper-cased: "0x1a" gives 26. Text that is neither hex nor decimal leaves ok false and
    // ends in nullopt.
    if (text.startsWith(QLatin1String("0X"), Qt::CaseInsensitive))
        value = text.mid(2).toULongLong(&ok, 16);
    else if (ParseWindowHandle(text))
        return ParseWindowHandle(text);
    if (!ok || value == 0 || value > 0xffffffffull)
        return std::nullopt;
    return static_cast<unsigned long>(value);
}
} // namespace

namespace {
// The name of a daemon-style option ("-root", "--window-id"), upper-cased, without its one or
// two dashes; empty for anything else.
QString DaemonOptionName(const QString& argument)
{
    // Two dashes are tested first: "--ROOT" also starts with one dash and would come out as
    // "-ROOT".
    if (argument.startsWith(QLatin1String("--")))
        return argument.mid(2);
    if (argument.startsWith(QLatin1Char('-')))
        return argument.mid(1);
    return {};
}

const QLatin1String kRoot("ROOT");
const QLatin1String kWindowId("WINDOW-ID");
const QLatin1String kWindowIdWithValue("WINDOW-ID=");
} // namespace

ShowTarget DecideShowTarget(const QStringList& arguments, const QByteArray& environmentWindow)
{
    const auto embeddedIn = [](std::optional<unsigned long> window, bool mayPlayMusic) {
        if (!window)
            return ShowTarget{ShowTarget::Kind::NoWindow, 0, false};
        return ShowTarget{ShowTarget::Kind::Embedded, *window, mayPlayMusic};
    };
    // A daemon's command line starts with one of its options; the others may follow in any
    // order ("-root --window-id ID" is how a settings tool starts its preview).
    const QString first = arguments.isEmpty() ? QString() : DaemonOptionName(arguments.first());
    if (first != kRoot && first != kWindowId && !first.startsWith(kWindowIdWithValue))
        return ShowTarget{};
    bool root = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString name = DaemonOptionName(arguments[i]);
        // A window id wins over -root wherever the two stand, as it returns at once. With no
        // argument after it, value() yields an empty text, which parses to nothing and so gives
        // NoWindow.
        if (name == kWindowId)
            return embeddedIn(ParseXWindowId(arguments.value(i + 1)), false);
        if (name.startsWith(kWindowIdWithValue))
            return embeddedIn(ParseXWindowId(name.mid(kWindowIdWithValue.size())), false);
        root = root || name == kRoot;
    }
    if (root && !environmentWindow.isEmpty())
        return embeddedIn(ParseXWindowId(QString::fromLatin1(environmentWindow)), true);
    return ShowTarget{};
}
