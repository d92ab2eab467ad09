#include "saver/setup/ThemeColour.h"

#include "platform/store/UserStore.h"

#include <QCoreApplication>
#include <algorithm>

namespace {
// The string value, or empty when the key or value is missing or the value is no string.
QString ReadText(UserStore& store, const QString& key, const QString& name)
{
    if (!store.KeyExists(key))
        return {};
    try {
        return store.OpenKey(key, false).ReadString(name);
    } catch (const StoreError&) {
        return {};
    }
}
} // namespace

bool ThemesEnabled(UserStore& store, const QString& programPath)
{
    const bool active = ReadText(store, kThemeManagerKey, QStringLiteral("ThemeActive")) == u"1";
    const bool switchedOff = ReadText(store, kCompatibilityKey, programPath)
                                 .contains(QStringLiteral("DISABLETHEMES"), Qt::CaseSensitive);
    return active && !switchedOff;
}

QString CurrentThemeFile(UserStore& store)
{
    const QString path = ReadText(store, kThemeManagerKey, QStringLiteral("DllName"));
    qsizetype cut = -1;
    for (QChar separator : {u'\\', u'/', u':'})
        cut = std::max(cut, path.lastIndexOf(separator));
    return path.mid(cut + 1).toLower();
}

QColor ThemeColour(UserStore& store, const QString& programPath, const QColor& buttonFace)
{
    if (ThemesEnabled(store, programPath) && CurrentThemeFile(store) == u"luna.msstyles")
        return QColor(252, 252, 252);
    return buttonFace;
}

QString ProgramPath()
{
    // Qt takes it from the running process (/proc/self/exe on Linux), links resolved.
    return QCoreApplication::applicationFilePath();
}
