#pragma once

#include <QByteArray>
#include <optional>

// The list of hacks in XScreenSaver's preferences (~/.xscreensaver): the "programs:" resource,
// one hack per entry, entries separated by "\n" escapes and continued over lines with a
// trailing backslash. An entry is "[-] ["Label"] [visual:] command": a leading "-" switches the
// hack off for random choice but keeps it in the settings tool's list.
//
// Only text goes in and out here; reading and writing the files is the caller's business.

// The hack to add: its label and its program (the word the daemon runs, unquoted), started
// with arguments.
struct DaemonHack {
    QByteArray label;
    QByteArray program;
    QByteArray arguments;
};

// The name Halverin's hack has wherever it is installed: an entry that runs a program of that
// name (in any folder) is Halverin's.
inline constexpr const char* kInstalledHackName = "halverin";

enum class ProgramsChange {
    Added,         // the entry appended to the file's list
    AddedList,     // the file had no list: a list with the entry appended to the file
    Created,       // no file: one with a list that ends with the entry
    AlreadyListed, // nothing to do
};

struct ProgramsEdit {
    ProgramsChange change = ProgramsChange::AlreadyListed;
    QByteArray text;                // the file's new content (the old one when AlreadyListed)
    bool listFromDefaults = false;  // AddedList, Created: the list is the defaults' one
    bool listedSwitchedOff = false; // AlreadyListed: the entry starts with "-"
};

// Adds the hack as the last entry of the list in preferences (nullopt: no file), keeping every
// other byte of the file as it is. The entry goes last so that the index of every other hack
// (the "selected:" setting counts them) stays. defaults is the daemon's app-defaults file,
// whose "*programs:" list starts a file that has none (nullopt: not installed).
ProgramsEdit AddHackToPrograms(const std::optional<QByteArray>& preferences,
                               const std::optional<QByteArray>& defaults, const DaemonHack& hack);

// The hack's command as an entry writes it: the program, quoted for the shell when it needs
// to be, then the arguments.
QByteArray HackCommand(const DaemonHack& hack);
