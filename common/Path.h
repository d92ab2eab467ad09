#pragma once

#include <QString>

// The path with '/' appended unless it already ends in one; empty text yields "/".
QString AddTrailingSeparator(const QString& path);
