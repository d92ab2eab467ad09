#include "saver/ShowOptions.h"

#include "common/FileNameText.h"
#include "common/InformationalOptions.h"
#include "photos/PhotoFolders.h"

#include <QDir>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

struct Word {
    const char* text;
    qint32 value;
};
constexpr Word kSources[] = {{"builtin", kBuiltInPictures},
                             {"photos", kUserPhotographs},
                             {"both", kBothSources}};
constexpr Word kFits[] = {{"whole", kFitWhole}, {"fill", kFitFill}, {"stretch", kFitAsBuiltIn}};

// The options that stand alone, and the setting each one turns on or off.
struct Switch {
    const char* name;
    std::optional<bool> ShowOptions::*field;
    bool value;
};
constexpr Switch kSwitches[] = {
    {"subfolders", &ShowOptions::photoSubfolders, true},
    {"no-subfolders", &ShowOptions::photoSubfolders, false},
    {"captions", &ShowOptions::photoCaptions, true},
    {"no-captions", &ShowOptions::photoCaptions, false},
    {"backdrop", &ShowOptions::photoBackdrop, true},
    {"no-backdrop", &ShowOptions::photoBackdrop, false},
};

enum class Valued { Source, Folder, Fit, Pause };
struct ValuedOption {
    const char* name;
    Valued kind;
    const char* wanted; // what the value must be, as a problem line says it
};
constexpr ValuedOption kValued[] = {
    {"photo-source", Valued::Source, "builtin, photos or both"},
    {"photo-folder", Valued::Folder, "a folder"},
    {"fit", Valued::Fit, "whole, fill or stretch"},
    {"pause", Valued::Pause, "a number of seconds"},
};

bool SameName(const QString& name, const char* wanted)
{
    return name.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
}

// An argument split as an option: its name without the dashes, the text before '=' as it was
// written, and the text after '=' when there is one.
struct Spelling {
    QString name;
    QString written;
    std::optional<QByteArray> value;
};

std::optional<Spelling> SpellingOf(const QByteArray& argument)
{
    const qsizetype dashes = argument.startsWith("--") ? 2 : argument.startsWith('-') ? 1 : 0;
    if (dashes == 0)
        return std::nullopt;
    Spelling spelling;
    const qsizetype equals = argument.indexOf('=');
    const QByteArray head = equals < 0 ? argument : argument.left(equals);
    spelling.written = QString::fromLocal8Bit(head);
    spelling.name = QString::fromLocal8Bit(head.mid(dashes));
    if (equals >= 0)
        spelling.value = argument.mid(equals + 1);
    return spelling;
}

// An argument that is an option of its own, and so no option's value: a dash and a letter, or
// two dashes. "-5" is a (negative) number.
bool LooksLikeAnOption(const QByteArray& argument)
{
    return argument.size() >= 2 && argument[0] == '-' &&
           (argument[1] == '-' || std::isalpha(static_cast<unsigned char>(argument[1])));
}

std::optional<qint32> WordValue(const QByteArray& value, const Word (&words)[3])
{
    for (const Word& word : words)
        if (SameName(QString::fromLocal8Bit(value), word.text))
            return word.value;
    return std::nullopt;
}

// Whole or fractional seconds, rounded, within 0..60 as the stored value is kept.
std::optional<qint32> SecondsValue(const QByteArray& value)
{
    bool ok = false;
    const double seconds = QString::fromLocal8Bit(value).toDouble(&ok);
    if (!ok || !std::isfinite(seconds))
        return std::nullopt;
    return qint32(std::lround(std::clamp(seconds, 0.0, double(kMaxWaitBetweenFrames))));
}

// The folder as the show will look for it: "~" is the home folder, a relative name is taken
// from the current folder, and the bytes of the name are kept exactly.
QString FolderValue(const QByteArray& value)
{
    QString folder = TextFromFileName(value);
    if (folder == u'~' || folder.startsWith(QLatin1String("~/")))
        folder = QDir::homePath() + folder.mid(1);
    return QDir::current().absoluteFilePath(folder);
}

// Reads one valued option's value into the options; false when it is not usable.
bool Store(ShowOptions& options, Valued kind, const QByteArray& value)
{
    std::optional<qint32> number;
    switch (kind) {
    case Valued::Source:
        number = WordValue(value, kSources);
        if (number)
            options.photoSource = number;
        break;
    case Valued::Fit:
        number = WordValue(value, kFits);
        if (number)
            options.photoFit = number;
        break;
    case Valued::Pause:
        number = SecondsValue(value);
        if (number)
            options.waitBetweenFrames = number;
        break;
    case Valued::Folder:
        options.photoFolder = FolderValue(value);
        return true;
    }
    return number.has_value();
}

} // namespace

ShowOptions TakeShowOptions(int& argc, char** argv)
{
    ShowOptions options;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        const std::optional<Spelling> spelling = SpellingOf(argument);
        const Switch* standalone = nullptr;
        const ValuedOption* valued = nullptr;
        if (spelling && !spelling->value)
            for (const Switch& s : kSwitches)
                if (SameName(spelling->name, s.name))
                    standalone = &s;
        if (spelling)
            for (const ValuedOption& v : kValued)
                if (SameName(spelling->name, v.name))
                    valued = &v;
        if (!standalone && !valued) {
            argv[kept++] = argv[i];
            continue;
        }
        options.given = true;
        if (standalone) {
            options.*(standalone->field) = standalone->value;
            continue;
        }
        std::optional<QByteArray> value = spelling->value;
        if (!value && i + 1 < argc && !LooksLikeAnOption(QByteArray(argv[i + 1])))
            value = QByteArray(argv[++i]);
        if (!value || value->isEmpty()) {
            options.problems << QStringLiteral("%1 needs %2; the stored setting holds")
                                    .arg(spelling->written, QLatin1String(valued->wanted));
        } else if (!Store(options, valued->kind, *value)) {
            options.problems << QStringLiteral("%1: \"%2\" is not %3; the stored setting holds")
                                    .arg(spelling->written, QString::fromLocal8Bit(*value),
                                         QLatin1String(valued->wanted));
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return options;
}

void ApplyShowOptions(const ShowOptions& options, SaverSettings& settings)
{
    if (options.photoFolder) {
        settings.PhotoSource = kUserPhotographs;
        settings.PhotoFolders = JoinPhotoFolders({*options.photoFolder});
    }
    if (options.photoSource)
        settings.PhotoSource = *options.photoSource;
    if (options.photoSubfolders)
        settings.PhotoSubfolders = *options.photoSubfolders;
    if (options.photoFit)
        settings.PhotoFit = *options.photoFit;
    if (options.photoBackdrop)
        settings.PhotoBackdrop = *options.photoBackdrop;
    if (options.photoCaptions)
        settings.PhotoCaptions = *options.photoCaptions;
    if (options.waitBetweenFrames)
        settings.WaitBetweenFrames = *options.waitBetweenFrames;
}

void ReportShowOptionProblems(const ShowOptions& options, const char* program, std::FILE* out)
{
    for (const QString& problem : options.problems)
        std::fprintf(out, "%s: %s\n", ProgramName(program), problem.toLocal8Bit().constData());
}
