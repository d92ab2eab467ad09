#include "saver/Settings.h"

#include "common/Path.h"
#include "common/Trace.h"
#include "platform/store/UserStore.h"

#include <QDir>
#include <algorithm>
#include <optional>

namespace {

// Writes the default back under the value's name. A store that cannot be written leaves
// the default in memory only; the next start tries again.
template <typename Write> void writeRepair(UserStore& store, Write write)
{
    try {
        UserStoreKey key = store.OpenKey(kSettingsKey, true);
        write(key);
    } catch (const StoreError&) {}
}

// The stored integer, or the default written back when there is no key, no value or a
// value of another type.
qint32 loadInteger(UserStore& store, const QString& name, qint32 fallback)
{
    try {
        return store.OpenKey(kSettingsKey, false).ReadInteger(name);
    } catch (const StoreError&) {
        writeRepair(store, [&](UserStoreKey& key) { key.WriteInteger(name, fallback); });
        return fallback;
    }
}

bool loadBoolean(UserStore& store, const QString& name, bool fallback)
{
    return loadInteger(store, name, fallback ? 1 : 0) != 0;
}

// The stored text; empty when the key or the value is missing, nullopt when the value is
// not a string.
std::optional<QString> readText(UserStore& store, const QString& name)
{
    if (!store.KeyExists(kSettingsKey))
        return QString();
    try {
        return store.OpenKey(kSettingsKey, false).ReadString(name);
    } catch (const StoreError&) {
        return std::nullopt;
    }
}

QString repairText(UserStore& store, const QString& name, const QString& fallback)
{
    writeRepair(store, [&](UserStoreKey& key) { key.WriteString(name, fallback); });
    return fallback;
}

QString loadText(UserStore& store, const QString& name, const QString& fallback)
{
    const std::optional<QString> text = readText(store, name);
    if (!text || text->isEmpty())
        return repairText(store, name, fallback);
    return *text;
}

QString loadMusicDir(UserStore& store)
{
    const QString name = QStringLiteral("MusicDir");
    QString dir;
    if (const std::optional<QString> text = readText(store, name)) {
        dir = *text;
        Trace(dir);
    } else {
        dir = repairText(store, name, FallbackMusicDir());
    }
    if (dir.isEmpty()) {
        Trace(QStringLiteral("MusicDir = blank??"));
        dir = repairText(store, name, DefaultMusicDir());
    }
    return AddTrailingSeparator(dir);
}

} // namespace

QString DefaultMusicDir() { return QDir::homePath() + QStringLiteral("/qvmusic"); }

QString FallbackMusicDir() { return QStringLiteral("/"); }

void LoadSettings(SaverSettings& s, UserStore& store)
{
    s.RandomImagePosition = loadBoolean(store, QStringLiteral("RandomImagePosition"), false);
    s.StretchImagesToFit = loadBoolean(store, QStringLiteral("StretchImagesToFit"), true);
    if (s.RandomImagePosition && s.StretchImagesToFit)
        s.StretchImagesToFit = false; // random placement wins; the store keeps both
    s.WaitBetweenFrames = std::clamp(
        loadInteger(store, QStringLiteral("WaitBetweenFrames"), kDefaultWaitBetweenFrames), 0,
        kMaxWaitBetweenFrames);
    s.PlayMusic = loadBoolean(store, QStringLiteral("PlayMusic"), true);
    s.MusicDir = loadMusicDir(store);
    s.ShowFlag = loadBoolean(store, QStringLiteral("ShowFlag"), false);
    s.TransEffects = loadText(store, QStringLiteral("TransEffects"), QString(kEffectCount, u'1'));
    s.ShowPictures = loadText(store, QStringLiteral("ShowPictures"), QString(kPictureCount, u'1'));
}

void SaveSettings(const SaverSettings& s, UserStore& store)
{
    UserStoreKey key = store.OpenKey(kSettingsKey, true);
    key.WriteInteger(QStringLiteral("WaitBetweenFrames"), s.WaitBetweenFrames);
    key.WriteInteger(QStringLiteral("StretchImagesToFit"), s.StretchImagesToFit ? 1 : 0);
    key.WriteInteger(QStringLiteral("RandomImagePosition"), s.RandomImagePosition ? 1 : 0);
    key.WriteInteger(QStringLiteral("ShowFlag"), s.ShowFlag ? 1 : 0);
    key.WriteString(QStringLiteral("TransEffects"), s.TransEffects);
    key.WriteInteger(QStringLiteral("PlayMusic"), s.PlayMusic ? 1 : 0);
    key.WriteString(QStringLiteral("MusicDir"), s.MusicDir);
    key.WriteString(QStringLiteral("ShowPictures"), s.ShowPictures);
}
