/*
 * Checks a typed address by character positions and builds the sign-up URL.
 */
#include "subscribe/SignUp.h"

namespace {
// Position (1-based) of the first c in text, 0 when there is none.
qsizetype FirstPosition(const QString& text, QChar c) { return text.indexOf(c) + 1; }
} // namespace

bool IsFullEmailAddress(const QString& text)
{
    const qsizetype at = FirstPosition(text, u'@');
    const qsizetype dot = FirstPosition(text, u'.');
    if (at < 2 || dot < 2 || at > dot)
        return false;
    for (const QChar c : {u'<', u'>', u'?', u'&'})
        if (text.contains(c))
            return false;
    return !text.endsWith(u'.');
}

QUrl SignUpUrl(const QString& address, const QString& host)
{
    const QByteArray query =
        "email=" + QUrl::toPercentEncoding(address, "@") + "&list=telvor&saver=1";
    return QUrl::fromEncoded("http://" + host.toUtf8() + "/cgi-bin/sub.pl?" + query,
                             QUrl::StrictMode);
}
