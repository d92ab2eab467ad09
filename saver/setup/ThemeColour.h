#pragma once

#include <QColor>
#include <QString>

class UserStore;

// The dialog's background follows the user's visual theme, as recorded in the store: the
// theme manager's key and the compatibility flags the user set for this program.

inline const QString kThemeManagerKey =
    QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager");
inline const QString kCompatibilityKey =
    QStringLiteral("\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers");

// The theme is on ("ThemeActive" is exactly "1") and the program's compatibility entry, the
// value named programPath, does not contain "DISABLETHEMES" (case-sensitive). A missing key
// or value, or a value of another type than string, reads as empty.
bool ThemesEnabled(UserStore& store, const QString& programPath);

// The lower-case file name of the active visual style ("DllName" after its last '\', '/' or
// ':'); empty when there is none.
QString CurrentThemeFile(UserStore& store);

// Light grey (252, 252, 252) with the themes on and the "luna.msstyles" style, else
// buttonFace.
QColor ThemeColour(UserStore& store, const QString& programPath, const QColor& buttonFace);

// This program's own full path, with every link resolved.
QString ProgramPath();
