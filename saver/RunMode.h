#pragma once

#include <QString>
#include <optional>

// What the saver was started for, decided once from the first command-line argument.
enum class RunMode { PasswordChange, Preview, Configure, Show };

// The first or second argument as the entry reads it: ASCII upper-cased.
QString SwitchText(const char* argument);

// The three switch tests, each on the first two characters ("/X" or "-X") or else the first
// character alone ("X").
bool IsPasswordSwitch(const QString& switchText);
bool IsPreviewSwitch(const QString& switchText);
bool IsConfigureSwitch(const QString& switchText); // an empty switch text counts too

// The run mode a switch text selects; Show when it selects nothing else.
RunMode DecideRunMode(const QString& switchText);

// A window handle given in decimal; nothing for empty, signed, non-numeric or too large text.
std::optional<unsigned long> ParseWindowHandle(const QString& handleText);

// Where a show runs, decided from the first two arguments and the environment's
// XSCREENSAVER_WINDOW (hex "0x..." or decimal), as the desktop's saver daemon passes them.
struct ShowTarget {
    enum class Kind {
        FullScreen, // a standalone show over the whole desktop (/s, or -root outside a daemon)
        Embedded,   // inside the daemon's window `window`
        NoWindow,   // a daemon window was named, but not as a window id: nothing to show
    };
    Kind kind = Kind::FullScreen;
    unsigned long window = 0;
    // Only a blanking show plays music: "-window-id" is the settings tool's small preview.
    bool mayPlayMusic = true;
};

// "-window-id ID": embedded in ID, silent. "-root" or "--root" with XSCREENSAVER_WINDOW set:
// embedded in that window; without it, a full-screen show. Anything else (/s included)
// ignores XSCREENSAVER_WINDOW.
ShowTarget DecideShowTarget(const QString& firstArgument, const QString& secondArgument,
                            const QByteArray& environmentWindow);
