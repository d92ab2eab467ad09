#include "saver/XScreenSaverPrograms.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

QByteArray Trimmed(const QByteArray& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// One "name: value" resource of a file; a backslash escapes the next character, so a backslash
// at the end of a line continues the value on the next one.
struct Resource {
    QByteArray name;      // as written, blanks trimmed ("programs", "*programs", ...)
    qsizetype valueBegin; // just after the colon
    qsizetype end;        // the newline that ends the resource, or the text's size
};

// The file's resources in order. Comment lines ("!" or "#" first) and blank lines are none.
std::vector<Resource> Resources(const QByteArray& text)
{
    std::vector<Resource> found;
    const qsizetype size = text.size();
    qsizetype pos = 0;
    while (pos < size) {
        qsizetype first = pos;
        while (first < size && IsBlank(text[first]))
            ++first;
        if (first == size)
            break;
        if (text[first] == '\n' || text[first] == '!' || text[first] == '#') {
            const qsizetype newline = text.indexOf('\n', first);
            pos = newline < 0 ? size : newline + 1;
            continue;
        }
        qsizetype colon = -1;
        qsizetype i = first;
        while (i < size && text[i] != '\n') {
            if (text[i] == '\\') {
                i += 2;
                continue;
            }
            if (text[i] == ':' && colon < 0)
                colon = i;
            ++i;
        }
        const qsizetype end = std::min(i, size);
        if (colon >= 0)
            found.push_back({Trimmed(text.mid(first, colon - first)), colon + 1, end});
        pos = end + 1;
    }
    return found;
}

// "programs", however the file qualifies it ("*programs", "XScreenSaver.programs").
bool IsProgramsResource(const Resource& resource)
{
    const QByteArray& name = resource.name;
    const qsizetype cut = std::max(name.lastIndexOf('.'), name.lastIndexOf('*'));
    return name.mid(cut + 1) == "programs";
}

const Resource* LastProgramsResource(const std::vector<Resource>& resources)
{
    for (auto it = resources.rbegin(); it != resources.rend(); ++it)
        if (IsProgramsResource(*it))
            return &*it;
    return nullptr;
}

QByteArray BaseName(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

// The first word of a shell command, its quotes and backslashes resolved.
QByteArray FirstShellWord(const QByteArray& command)
{
    QByteArray word;
    char quote = 0;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                word += c;
        } else if (quote == '"') {
            if (c == '"')
                quote = 0;
            else if (c == '\\' && i + 1 < command.size() &&
                     QByteArray("\"\\$`").contains(command[i + 1]))
                word += command[++i];
            else
                word += c;
        } else if (IsBlank(c)) {
            break;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '\\' && i + 1 < command.size()) {
            word += command[++i];
        } else {
            word += c;
        }
    }
    return word;
}

// A visual class in front of a command: "GL:", "mono:", "default-n:", "PseudoColor:".
bool IsVisualWord(const QByteArray& word)
{
    if (word.size() < 2 || !word.endsWith(':'))
        return false;
    for (qsizetype i = 0; i + 1 < word.size(); ++i) {
        const char c = word[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-'))
            return false;
    }
    return true;
}

struct Entry {
    bool switchedOff = false;
    QByteArray program;
};

// One entry of the list: "[-] ["Label"] [visual:] command".
std::optional<Entry> ParseEntry(const QByteArray& piece)
{
    QByteArray rest = Trimmed(piece);
    if (rest.isEmpty())
        return std::nullopt;
    Entry entry;
    if (rest.startsWith('-')) {
        entry.switchedOff = true;
        rest = Trimmed(rest.mid(1));
    }
    // The label and the visual, in either order.
    for (int part = 0; part < 2; ++part) {
        if (rest.startsWith('"')) {
            const qsizetype close = rest.indexOf('"', 1);
            rest = close < 0 ? QByteArray() : Trimmed(rest.mid(close + 1));
            continue;
        }
        qsizetype blank = 0;
        while (blank < rest.size() && !IsBlank(rest[blank]))
            ++blank;
        if (IsVisualWord(rest.left(blank)))
            rest = Trimmed(rest.mid(blank));
    }
    entry.program = FirstShellWord(rest);
    if (entry.program.isEmpty())
        return std::nullopt;
    return entry;
}

// The entries of a list: the value without its line continuations, cut at the "\n" escapes.
std::vector<Entry> Entries(const QByteArray& text, const Resource& resource)
{
    std::vector<Entry> entries;
    QByteArray piece;
    const auto endPiece = [&] {
        if (auto entry = ParseEntry(piece))
            entries.push_back(*entry);
        piece.clear();
    };
    for (qsizetype i = resource.valueBegin; i < resource.end; ++i) {
        const char c = text[i];
        if (c != '\\' || i + 1 >= text.size()) {
            piece += c;
            continue;
        }
        const char next = text[++i];
        if (next == 'n')
            endPiece();
        else if (next != '\n')
            piece += next == '\\' ? QByteArray("\\") : QByteArray("\\") + next;
    }
    endPiece();
    return entries;
}

// Where the list's last entry ends: just after its last character that is neither a blank
// nor a line continuation.
struct ListEnd {
    qsizetype after = -1;    // -1: no entry at all
    bool terminated = false; // the last thing written is a "\n" escape
};

ListEnd FindListEnd(const QByteArray& text, const Resource& resource)
{
    ListEnd end;
    for (qsizetype i = resource.valueBegin; i < resource.end;) {
        const char c = text[i];
        if (c == '\\') {
            const bool escapesCharacter = i + 1 < text.size() && text[i + 1] != '\n';
            if (escapesCharacter) {
                end.after = i + 2;
                end.terminated = text[i + 1] == 'n';
            }
            i += 2;
        } else {
            if (!IsBlank(c)) {
                end.after = i + 1;
                end.terminated = false;
            }
            ++i;
        }
    }
    return end;
}

// The hack's entry as the daemon's settings tool writes one, without the line's ending.
QByteArray EntryText(const DaemonHack& hack)
{
    QByteArray command = HackCommand(hack);
    command.replace('\\', "\\\\");
    return "\t\t    \"" + hack.label + "\" \t" + command + "\t\t\t    \\n";
}

// The text with the hack's entry added after the list's last entry, every other byte kept.
// When the line of the last entry goes on (a trailing backslash), the entry becomes a line of
// its own before the next one; when it ends the list, it gets the backslash the entry needs.
QByteArray WithEntryAppended(const QByteArray& text, const Resource& list, const DaemonHack& hack)
{
    const ListEnd listEnd = FindListEnd(text, list);
    const bool hasEntries = listEnd.after >= 0;
    // "\n" ends the last entry if it was written without one.
    const QByteArray separator = hasEntries && !listEnd.terminated ? "\\n" : "";
    const qsizetype anchor = hasEntries ? listEnd.after - 1 : list.valueBegin - 1;
    qsizetype lineEnd = text.indexOf('\n', anchor);
    if (lineEnd < 0)
        lineEnd = text.size();
    QByteArray result = text;
    if (lineEnd < list.end)
        result.insert(lineEnd + 1, separator + EntryText(hack) + "\\\n");
    else
        result.insert(lineEnd, "\\\n" + separator + EntryText(hack));
    return result;
}

// A list to start a file with, in the form the settings tool writes (its last entry followed by
// a backslash and an empty line): the defaults' list, or an empty one without defaults.
QByteArray StartingList(const std::optional<QByteArray>& defaults)
{
    if (defaults) {
        const std::vector<Resource> resources = Resources(*defaults);
        if (const Resource* list = LastProgramsResource(resources)) {
            const QByteArray value = defaults->mid(list->valueBegin, list->end - list->valueBegin);
            return "programs:" + value + "\\\n\n";
        }
    }
    return "programs:\t\t\t\t\t\t\t\t      \\\n\n";
}

bool StartingListFromDefaults(const std::optional<QByteArray>& defaults)
{
    return defaults && LastProgramsResource(Resources(*defaults));
}

const char* const kCreatedHeader = "# XScreenSaver Preferences File\n"
                                   "# Started by halverin --add-to-xscreensaver with the list "
                                   "of programs below; the other\n"
                                   "# settings are the daemon's defaults until "
                                   "xscreensaver-settings writes them here.\n\n";

} // namespace

QByteArray HackCommand(const DaemonHack& hack)
{
    QByteArray program = hack.program;
    const bool plain =
        !program.isEmpty() && std::all_of(program.begin(), program.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) ||
                   QByteArray("/._+,:@%=-").contains(c);
        });
    if (!plain)
        program = '\'' + program.replace('\'', "'\\''") + '\'';
    return hack.arguments.isEmpty() ? program : program + ' ' + hack.arguments;
}

ProgramsEdit AddHackToPrograms(const std::optional<QByteArray>& preferences,
                               const std::optional<QByteArray>& defaults, const DaemonHack& hack)
{
    // The list in force: the file's own, else the one the daemon takes from its defaults.
    const QByteArray starting = StartingList(defaults);
    const QByteArray current = preferences.value_or(QByteArray());
    const std::vector<Resource> resources = Resources(current);
    const Resource* list = LastProgramsResource(resources);
    const QByteArray& listText = list ? current : starting;
    const Resource listInForce = list ? *list : Resources(starting).back();

    ProgramsEdit edit;
    for (const Entry& entry : Entries(listText, listInForce)) {
        if (entry.program == hack.program || BaseName(entry.program) == kInstalledHackName) {
            edit.change = ProgramsChange::AlreadyListed;
            edit.text = current;
            edit.listedSwitchedOff = entry.switchedOff;
            return edit;
        }
    }

    if (list) {
        edit.change = ProgramsChange::Added;
        edit.text = WithEntryAppended(current, *list, hack);
        return edit;
    }
    const QByteArray newList = WithEntryAppended(starting, Resources(starting).back(), hack);
    edit.listFromDefaults = StartingListFromDefaults(defaults);
    if (preferences) {
        edit.change = ProgramsChange::AddedList;
        QByteArray text = current;
        if (!text.isEmpty() && !text.endsWith('\n'))
            text += '\n';
        if (!text.isEmpty())
            text += '\n';
        edit.text = text + newList;
    } else {
        edit.change = ProgramsChange::Created;
        edit.text = kCreatedHeader + newList;
    }
    return edit;
}
