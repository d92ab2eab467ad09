#pragma once

#include <QString>
#include <QUrl>

// Whether text looks like a full e-mail address. Positions count from 1 and a character that
// does not occur is at position 0; the text passes exactly when
//   1. the first '@' is at position 2 or later,
//   2. the first '.' is at position 2 or later,
//   3. the first '@' comes before the first '.',
//   4. none of '<', '>', '?' and '&' occurs, and
//   5. the last character is not '.'.
// Nothing else is checked: no trimming, any letter case, blanks and other characters allowed.
bool IsFullEmailAddress(const QString& text);

// The announcement list's sign-up address for the typed e-mail address on the given host:
// "http://HOST/cgi-bin/sub.pl?email=ADDRESS&list=telvor&saver=1". The address is
// percent-encoded as a query value (UTF-8; only letters, digits, "-._~" and '@' stay as they
// are), so that '+', '%', '#', blanks and other characters reach the server as typed.
QUrl SignUpUrl(const QString& address, const QString& host);
