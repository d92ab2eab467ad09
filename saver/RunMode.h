#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What the saver was started for, decided once from the first command-line argument.
enum class RunMode { PasswordChange, Preview, Configure, Show };

// The first or second argument as the entry reads it: ASCII upper-cased.
QString SwitchText(const char* argument);
// Every argument after the program's name, each as SwitchText reads it.
QStringList SwitchTexts(int argc, char** argv);

// The three switch tests, each on the first two characters ("/X" or "-X") or else the first
// character alone ("X").
bool IsPasswordSwitch(const QString& switchText);
bool IsPreviewSwitch(const QString& switchText);
bool IsConfigureSwitch(const QString& switchText); // an empty switch text counts too

// The run mode a switch text selects; Show when it selects nothing else.
RunMode DecideRunMode(const QString& switchText);

// A window handle given in decimal; nothing for empty, signed, non-numeric or too large text.
std::optional<unsigned long> ParseWindowHandle(const QString& handleText);

// Where a show runs, decided from the command line and the environment's XSCREENSAVER_WINDOW
// (hex "0x..." or decimal), as the desktop's saver daemon passes them.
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

// The arguments after the program's name, as SwitchText reads them. When the first is one of
// the daemon's options (-root or -window-id, with one or two dashes), the daemon's options are
// read wherever they stand: "-window-id ID" (or "--window-id=ID"): embedded in ID, silent;
// otherwise "-root" with XSCREENSAVER_WINDOW set: embedded in that window; without it, a
// full-screen show. Any other first argument (/s included) ignores them and the environment.
ShowTarget DecideShowTarget(const QStringList& arguments, const QByteArray& environmentWindow);
