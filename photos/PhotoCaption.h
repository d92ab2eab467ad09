#pragma once

#include "common/Bitmap.h"

#include <QDateTime>
#include <QLocale>
#include <QRect>
#include <QString>

// The caption of a photograph: the day it was taken (else the file's date) and its folder's name,
// "12 August 2024 · Holidays": day, the month's name in the locale's language, year, a middle dot
// between the two. Either part alone when the other is missing; empty when both are.
QString CaptionText(const QDateTime& taken, const QDateTime& fileTime, const QString& folderName,
                    const QLocale& locale = QLocale());

// Draws the caption small, light with a dark outline (readable on any photograph), near the
// bottom-left corner, or the first corner of top-left, top-right, bottom-right whose area does
// not meet avoid (the flag's rectangle); nothing when none is clear. The caption moves by a few
// pixels from one picture to the next (pictureIndex), within a small box, so that nothing burns
// in. Only the caption's box is painted, and recorded as damage when the screen tracks it. A text
// wider than the screen is shortened with an ellipsis. Returns the box painted (empty for none).
QRect DrawCaption(Bitmap& screen, const QString& text, int pictureIndex, const QRect& avoid);
