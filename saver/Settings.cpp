/*
 * Moves the settings record between memory and the user's store. Loading goes value by value
 * through a local helper that returns either what is stored or a default, and queues each default
 * it had to use in one batch. That batch is written only after the last value has been read.
 * Saving puts the whole record in a batch of its own and lets a store error reach the caller. The
 * placement rules at the end touch only the record.
 */
#include "saver/Settings.h"

#include "common/Path.h"
#include "common/Trace.h"
#include "photos/PhotoFolders.h"
#include "platform/store/UserStore.h"

#include <QDir>
#include <algorithm>
#include <optional>

namespace {

// Reads the values and gathers the defaults that replace missing or unreadable ones; the
// repairs are written back together at the end, in one save of the file.
class Loader {
public:
    explicit Loader(UserStore& store) : store_(store) {}

    // The stored integer, or the default written back when there is no key, no value or a
    // value of another type.
    qint32 integer(const QString& name, qint32 fallback)
    {
        // A missing key and a value of the wrong type both arrive here as StoreError, so one
        // handler covers them.
        try {
            return store_.OpenKey(kSettingsKey, false).ReadInteger(name);
        } catch (const StoreError&) {
            repairs_.WriteInteger(kSettingsKey, name, fallback);
            return fallback;
        }
    }

    // A number from 0 to last; anything else is replaced by the default, written back.
    qint32 choice(const QString& name, qint32 fallback, qint32 last)
    {
        // The fallback must itself lie in 0..last: when integer() has already queued it, the range
        // check then passes and it is not queued a second time.
        const qint32 stored = integer(name, fallback);
        if (stored >= 0 && stored <= last)
            return stored;
        repairs_.WriteInteger(kSettingsKey, name, fallback);
        return fallback;
    }

    bool boolean(const QString& name, bool fallback)
    {
        // Any stored number but 0 counts as true, so a stored 7 is true and stays 7 in the store.
        return integer(name, fallback ? 1 : 0) != 0;
    }

    QString text(const QString& name, const QString& fallback)
    {
        const std::optional<QString> stored = readText(name);
        // A wrong type (nullopt) and an empty string end alike here, so an empty text never
        // survives loading. The length is not checked: a short string of choices is kept as it is.
        if (!stored || stored->isEmpty())
            return repairText(name, fallback);
        return *stored;
    }

    QString musicDir()
    {
        const QString name = QStringLiteral("MusicDir");
        QString dir;
        if (const std::optional<QString> stored = readText(name)) {
            dir = *stored;
            Trace(dir);
        } else {
            // Only a value of the wrong type leads here. The folder it gets is not empty, so the
            // blank check below leaves it alone.
            dir = repairText(name, FallbackMusicDir());
        }
        if (dir.isEmpty()) {
            Trace(QStringLiteral("MusicDir = blank??"));
            dir = repairText(name, DefaultMusicDir());
        }
        // The separator is added to the returned text only; the repair queued above keeps the
        // folder without it.
        return AddTrailingSeparator(dir);
    }

    // A store that cannot be written leaves the defaults in memory only; the next start
    // tries again.
    void writeRepairs()
    {
        try {
            store_.Write(repairs_);
        } catch (const StoreError&) {}
    }

private:
    // The stored text; empty when the key or the value is missing, nullopt when the value
    // is not a string.
    std::optional<QString> readText(const QString& name)
    {
        // Without this test a missing key would end in the handler below as nullopt, and
        // musicDir() would take it for a wrong type and choose "/" instead of the default folder.
        if (!store_.KeyExists(kSettingsKey))
            return QString();
        try {
            return store_.OpenKey(kSettingsKey, false).ReadString(name);
        } catch (const StoreError&) {
            return std::nullopt;
        }
    }

    QString repairText(const QString& name, const QString& fallback)
    {
        // Only queued: nothing reaches the store before writeRepairs().
        repairs_.WriteString(kSettingsKey, name, fallback);
        return fallback;
    }

    UserStore& store_;
    UserStoreBatch repairs_;
};

} // namespace

QString DefaultMusicDir() { return QDir::homePath() + QStringLiteral("/qvmusic"); }

QString FallbackMusicDir() { return QStringLiteral("/"); }

void LoadSettings(SaverSettings& s, UserStore& store)
{
    Loader load(store);
    s.RandomImagePosition = load.boolean(QStringLiteral("RandomImagePosition"), false);
    s.StretchImagesToFit = load.boolean(QStringLiteral("StretchImagesToFit"), true);
    if (s.RandomImagePosition && s.StretchImagesToFit)
        s.StretchImagesToFit = false; // random placement wins; the store keeps both
    // Out-of-range waits are limited in memory without a repair, unlike in choice(): a stored 90
    // gives 60, a stored -3 gives 0, and the store keeps its number.
    s.WaitBetweenFrames =
        std::clamp(load.integer(QStringLiteral("WaitBetweenFrames"), kDefaultWaitBetweenFrames), 0,
                   kMaxWaitBetweenFrames);
    s.PlayMusic = load.boolean(QStringLiteral("PlayMusic"), true);
    s.MusicDir = load.musicDir();
    s.ShowFlag = load.boolean(QStringLiteral("ShowFlag"), false);
    s.TransEffects = load.text(QStringLiteral("TransEffects"), QString(kEffectCount, u'1'));
    s.ShowPictures = load.text(QStringLiteral("ShowPictures"), QString(kPictureCount, u'1'));
    s.PhotoSource = load.choice(QStringLiteral("PhotoSource"), kBuiltInPictures, kBothSources);
    s.PhotoFolders = load.text(QStringLiteral("PhotoFolders"), JoinPhotoFolders({DefaultPhotoFolder()}));
    s.PhotoSubfolders = load.boolean(QStringLiteral("PhotoSubfolders"), true);
    s.PhotoFit = load.choice(QStringLiteral("PhotoFit"), kFitWhole, kFitAsBuiltIn);
    s.PhotoBackdrop = load.boolean(QStringLiteral("PhotoBackdrop"), true);
    s.PhotoCaptions = load.boolean(QStringLiteral("PhotoCaptions"), false);
    s.AllMonitors = load.boolean(QStringLiteral("AllMonitors"), false);
    load.writeRepairs();
}

void SaveSettings(const SaverSettings& s, UserStore& store)
{
    UserStoreBatch values;
    values.WriteInteger(kSettingsKey, QStringLiteral("WaitBetweenFrames"), s.WaitBetweenFrames);
    values.WriteInteger(kSettingsKey, QStringLiteral("StretchImagesToFit"),
                        s.StretchImagesToFit ? 1 : 0);
    values.WriteInteger(kSettingsKey, QStringLiteral("RandomImagePosition"),
                        s.RandomImagePosition ? 1 : 0);
    values.WriteInteger(kSettingsKey, QStringLiteral("ShowFlag"), s.ShowFlag ? 1 : 0);
    values.WriteString(kSettingsKey, QStringLiteral("TransEffects"), s.TransEffects);
    values.WriteInteger(kSettingsKey, QStringLiteral("PlayMusic"), s.PlayMusic ? 1 : 0);
    values.WriteString(kSettingsKey, QStringLiteral("MusicDir"), s.MusicDir);
    values.WriteString(kSettingsKey, QStringLiteral("ShowPictures"), s.ShowPictures);
    values.WriteInteger(kSettingsKey, QStringLiteral("PhotoSource"), s.PhotoSource);
    values.WriteString(kSettingsKey, QStringLiteral("PhotoFolders"), s.PhotoFolders);
    values.WriteInteger(kSettingsKey, QStringLiteral("PhotoSubfolders"), s.PhotoSubfolders ? 1 : 0);
    values.WriteInteger(kSettingsKey, QStringLiteral("PhotoFit"), s.PhotoFit);
    values.WriteInteger(kSettingsKey, QStringLiteral("PhotoBackdrop"), s.PhotoBackdrop ? 1 : 0);
    values.WriteInteger(kSettingsKey, QStringLiteral("PhotoCaptions"), s.PhotoCaptions ? 1 : 0);
    values.WriteInteger(kSettingsKey, QStringLiteral("AllMonitors"), s.AllMonitors ? 1 : 0);
    store.Write(values);
}

void ApplyScreenPlacementRules(SaverSettings& settings, int screenWidth, int screenHeight,
                               int pictureWidth, int pictureHeight)
{
    // One short side is enough: a 1920x700 screen with a 1024x768 picture stretches, while a
    // screen of exactly the picture's size keeps the user's choice.
    if (screenWidth < pictureWidth || screenHeight < pictureHeight)
        settings.StretchImagesToFit = true;
    // Must follow the size test, so that a stretch forced there also clears the random position.
    // Here stretching wins, whereas in LoadSettings random placement does.
    if (settings.StretchImagesToFit)
        settings.RandomImagePosition = false;
}
