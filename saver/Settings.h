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

    // The user's own photographs, beside the built-in pictures.
    qint32 PhotoSource = 0;   // PhotoSourceKind
    QString PhotoFolders;     // one folder or several, as PhotoFolders.h writes them
    bool PhotoSubfolders = false;
    qint32 PhotoFit = 0;      // PhotoFitKind
    bool PhotoBackdrop = false;
    bool PhotoCaptions = false;

    // A slideshow on every monitor instead of black covers beside the primary one.
    bool AllMonitors = false;

    bool operator==(const SaverSettings&) const = default;
};

// What the show deals: the built-in pictures, the user's photographs, or both in one deck.
enum PhotoSourceKind : qint32 { kBuiltInPictures = 0, kUserPhotographs = 1, kBothSources = 2 };
// How a photograph meets the screen: whole and centred, filling it cropped about the centre,
// or placed as the built-in pictures are (StretchImagesToFit, RandomImagePosition).
enum PhotoFitKind : qint32 { kFitWhole = 0, kFitFill = 1, kFitAsBuiltIn = 2 };

// The settings key below HKEY_CURRENT_USER.
inline const QString kSettingsKey = QStringLiteral("\\Software\\Quorvane\\Halverin - QV");

inline constexpr qint32 kDefaultWaitBetweenFrames = 5;
inline constexpr qint32 kMaxWaitBetweenFrames = 60;

// "$HOME/qvmusic": where the user's own MIDI files are looked for unless chosen otherwise.
QString DefaultMusicDir();
// The folder that stands in for a music folder stored with the wrong type.
QString FallbackMusicDir();

// Reads every value in a fixed order. A value that is missing or unreadable is replaced
// by its default; the defaults are written back before it returns, in their load order and
// in one save of the file (a write that fails is ignored: loading never stops the
// program). Keeps the record's rules: WaitBetweenFrames within 0..60, never both
// RandomImagePosition and StretchImagesToFit, MusicDir ending in '/'.
void LoadSettings(SaverSettings& settings, UserStore& store);

// Writes all values in a fixed order, creating the key if needed, in one save of the file.
// A value that cannot be written throws StoreError; the values before it are saved. When
// the file cannot be saved at all, none is.
void SaveSettings(const SaverSettings& settings, UserStore& store);

// The placement a show uses on a screen of the given device pixels: stretching rules out the
// random position, and a screen smaller than a picture always stretches. Changes the record
// in memory only.
void ApplyScreenPlacementRules(SaverSettings& settings, int screenWidth, int screenHeight,
                               int pictureWidth, int pictureHeight);
