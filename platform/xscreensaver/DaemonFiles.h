#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

// XScreenSaver's files as Halverin's add-to-daemon command meets them: the user's preferences
// (~/.xscreensaver) and the daemon's defaults. Failures throw DaemonFileError.

// what() is one sentence that names the file and the system's reason.
class DaemonFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ~/.xscreensaver, in the home the daemon reads it from ($HOME).
QString DaemonPreferencesPath();

struct DaemonPreferences {
    QString path;                   // the file itself: a symbolic link's chain followed
    std::optional<QByteArray> text; // nullopt: there is no file yet
};

// Reads the preferences the path stands for, following a symbolic link to the file it names
// (which need not exist yet). Throws when something other than a regular file is there, or
// it cannot be read.
DaemonPreferences ReadDaemonPreferences(const QString& path);

// The daemon's app-defaults file, the first one found of the usual places; nullopt when none
// is installed or readable.
std::optional<QByteArray> ReadDaemonDefaults();

// Replaces the file's content so that it is at every moment either the old or the new one: a
// temporary file beside it, written and synced, then renamed over it. The file keeps its mode
// (a new one gets 0666 less the umask, as the daemon's settings tool makes it). Throws with the
// file as it was when its owner took away its write permission or the folder takes no file.
void WriteDaemonPreferences(const QString& path, const QByteArray& text);
