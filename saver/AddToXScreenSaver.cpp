/*
 * Runs the whole command: the preferences are read, the hack's entry is merged into them in
 * memory, and the result is written back only if the merge changed something. Report then turns
 * the kind of change into the one line the user sees. A DaemonFileError on the way ends in a line
 * on standard error and exit code 1.
 */
#include "saver/AddToXScreenSaver.h"

#include "common/InformationalOptions.h"
#include "platform/xscreensaver/DaemonFiles.h"
#include "platform/xscreensaver/HackProgram.h"
#include "saver/XScreenSaverPrograms.h"

#include <QString>

#include <cstdio>

namespace {

QString Report(const ProgramsEdit& edit, const QString& file)
{
    const QString choose = QStringLiteral("; choose it in xscreensaver-settings.");
    switch (edit.change) {
    case ProgramsChange::Added:
        return QStringLiteral("Added Halverin to the programs of %1").arg(file) + choose;
    case ProgramsChange::AddedList:
        return (edit.listFromDefaults
                    ? QStringLiteral("Added XScreenSaver's default programs and Halverin to %1")
                    : QStringLiteral("Added a list of programs with Halverin to %1"))
                   .arg(file) +
               choose;
    case ProgramsChange::Created:
        return (edit.listFromDefaults
                    ? QStringLiteral("Created %1 with XScreenSaver's default programs and Halverin")
                    : QStringLiteral("Created %1 with Halverin as its only program"))
                   .arg(file) +
               choose;
    case ProgramsChange::AlreadyListed:
        break;
    }
    // AlreadyListed leaves the switch for here; these two messages do without the hint to choose
    // the hack in the settings.
    return edit.listedSwitchedOff
               ? QStringLiteral("%1 already lists Halverin (switched off for random choice); "
                                "nothing changed.")
                     .arg(file)
               : QStringLiteral("%1 already lists Halverin; nothing changed.").arg(file);
}

} // namespace

int AddToXScreenSaver(const char* argv0)
{
    const QString file = DaemonPreferencesPath();
    try {
        const DaemonPreferences preferences = ReadDaemonPreferences(file);
        const DaemonHack hack{"Halverin", HackProgramForThisExecutable(kInstalledHackName),
                              "-root"};
        const ProgramsEdit edit = AddHackToPrograms(preferences.text, ReadDaemonDefaults(), hack);
        // The write goes to the resolved path, not to file: it ends in a rename, which would
        // replace a symbolic link at ~/.xscreensaver by a plain file.
        if (edit.change != ProgramsChange::AlreadyListed)
            WriteDaemonPreferences(preferences.path, edit.text);
        std::printf("%s\n", Report(edit, file).toLocal8Bit().constData());
        // A 1 from here means that the line could not be delivered; the preferences may already
        // have been changed by then.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    } catch (const DaemonFileError& error) {
        std::fprintf(stderr, "%s: %s\n", ProgramName(argv0), error.what());
        return 1;
    }
}
