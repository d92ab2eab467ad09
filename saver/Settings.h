#pragma once

#include "common/ProductFacts.h"

#include <QString>

class UserStore;

// The user's choices, one field per value of the settings key. A fresh record has every
// field zero or empty; LoadSettings fills it.
struct SaverSettings {
    bool RandomImagePosition = false;
    bool StretchImagesToFit = false;
    qint32 WaitBetweenFrames = 0; // seconds
    bool PlayMusic = false;
    QString MusicDir; // ends in '/' after loading
    bool ShowFlag = false;
    QString TransEffects; // one '1' or '0' per transition effect
    QString ShowPictures; // one '1' or '0' per built-in picture

    bool operator==(const SaverSettings&) const = default;
};

// The settings key below HKEY_CURRENT_USER.
inline const QString kSettingsKey = QStringLiteral("\\Software\\Quorvane\\Halverin - QV");

inline constexpr qint32 kDefaultWaitBetweenFrames = 5;
inline constexpr qint32 kMaxWaitBetweenFrames = 60;

// "$HOME/qvmusic": where the user's own MIDI files are looked for unless chosen otherwise.
QString DefaultMusicDir();
// The folder that stands in for a music folder stored with the wrong type.
QString FallbackMusicDir();

// Reads every value in a fixed order. A value that is missing or unreadable is replaced
// by its default, which is written back at once (a write that fails is ignored: loading
// never stops the program). Keeps the record's rules: WaitBetweenFrames within 0..60,
// never both RandomImagePosition and StretchImagesToFit, MusicDir ending in '/'.
void LoadSettings(SaverSettings& settings, UserStore& store);

// Writes all values in a fixed order, creating the key if needed. A failure throws
// StoreError at the value that failed; the values written before it stay written.
void SaveSettings(const SaverSettings& settings, UserStore& store);
