#pragma once

// Facts of the product that several parts of the code rely on; each is written only here.

// The transition effects, numbered 1..kEffectCount in the order of the setup dialog's list;
// the settings hold one character per effect.
inline constexpr int kEffectCount = 30;

// The screen saver's photographs (and their thumbnails), numbered 1..kPictureCount; the
// settings hold one character per picture.
inline constexpr int kPictureCount = 20;

// Every photograph of the screen saver is a JPEG of exactly this size.
inline constexpr int kPictureWidth = 1024;
inline constexpr int kPictureHeight = 768;

// The thumbnail of each photograph, shown by the preview mode.
inline constexpr int kThumbnailWidth = 153;
inline constexpr int kThumbnailHeight = 115;
