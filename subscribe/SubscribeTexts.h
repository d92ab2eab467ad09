/*
 * Gathers the wording in inline functions that hold no state and build their text when called. The
 * window takes its caption, labels and questions from here, and the message boxes their titles and
 * button captions.
 */
#pragma once

#include <QString>

// Every text the subscription window shows, and the two host names it uses (build settings).
namespace SubscribeTexts {

// The macro must expand to a string literal, because QStringLiteral works at compile time.
inline QString SiteName() { return QStringLiteral(HALVERIN_SITE_NAME); }
inline QString SignUpHost() { return QStringLiteral(HALVERIN_LIST_HOST); }

inline QString Caption()
{
    return QStringLiteral("Want to Know When More Screensavers are Available? Then...");
}

inline QString Headline()
{
    return QStringLiteral(
        "Sign onto the TELVOR e-mail list for free announcements of new screensavers!");
}

// MakeLabel shows this as plain text, so markup characters in the site name would appear
// literally.
inline QString Invitation()
{
    return QStringLiteral(
               "Got an e-mail address? Sign onto the TELVOR e-mail list for FREE announcements on "
               "when new screensavers are released on ") +
           SiteName() +
           QStringLiteral(
               "! Just enter your e-mail address below and press the \"Subscribe\" button.");
}

inline QString BrowserNote()
{
    return QStringLiteral(
        "You should sign onto your Internet provider before continuing, as pressing "
        "SUBSCRIBE opens a new browser window and lets you know if the sign-on "
        "succeeded. Also, for your safety, you'll need to confirm your subscription.");
}

// EmailField recognises an untouched field by comparing with this text. It has 45 characters;
// beyond EmailField::MaxLength (60) it would be cut and holdsHint() would not match.
inline QString Hint() { return QStringLiteral("Enter Your full Internet E-Mail Address Here!"); }

// The ampersand makes the next letter the Alt shortcut, here Alt+S.
inline QString SubscribeButton() { return QStringLiteral("&Subscribe!"); }
inline QString NoThanksButton() { return QStringLiteral("&No Thanks"); }

inline QString WarningTitle() { return QStringLiteral("Warning"); }
inline QString InformationTitle() { return QStringLiteral("Information"); }
inline QString ConfirmTitle() { return QStringLiteral("Confirm"); }
inline QString OkButton() { return QStringLiteral("OK"); }
inline QString YesButton() { return QStringLiteral("&Yes"); }
inline QString NoButton() { return QStringLiteral("&No"); }

// Answers a field that still holds the hint; an emptied field gets NotAFullAddress() instead.
inline QString HintStillThere()
{
    return QStringLiteral(
        "Please enter in your FULL Internet e-mail address, then press the \"Subscribe\" button.");
}
inline QString NotAFullAddress()
{
    return QStringLiteral("I'm sorry, but you need to enter your FULL Internet e-mail address.");
}
inline QString BeforeSignUp()
{
    return QStringLiteral(
        "Make sure you are signed onto your Internet Service Provider. Then press OK");
}
// Asked by the "No Thanks" path only; the title bar's close button ends the program without it.
inline QString ConfirmExit()
{
    return QStringLiteral(
        "Exit without signing onto the FREE screensaver announcement list. Are you sure?");
}

} // namespace SubscribeTexts
