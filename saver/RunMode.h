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

// The window the desktop's saver daemon wants the show drawn in: "-window-id ID" on the
// command line, or else the environment's XSCREENSAVER_WINDOW (either hex "0x..." or
// decimal). Nothing when neither names a window.
std::optional<unsigned long> SaverDaemonWindow(const QString& firstArgument,
                                               const QString& secondArgument,
                                               const QByteArray& environmentWindow);
