#pragma once

#include <QString>

// The settings strings of one "1" or "0" character per item (pictures, effects).

// Whether item n (from 1) is chosen: its character is "1"; a position beyond the end is not.
bool IsChosen(const QString& choices, int n);

// choices with item n set to "1" or "0". Every other character stays; a string too short to
// have position n is first filled up with "0" to position n - 1.
QString WithChoice(const QString& choices, int n, bool chosen);
