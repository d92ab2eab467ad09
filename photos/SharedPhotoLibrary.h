#pragma once

#include "photos/PhotoLibrary.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// The library of these folders and built-in cards that the process has at the moment, made (not
// started) when it has none: the shows of several monitors deal from one library, so that the
// index is read and the folders are walked once, not once per monitor, and the monitors deal
// different cards. The library lives as long as its last user. Any thread may call this.
std::shared_ptr<PhotoLibrary> SharedPhotoLibrary(const QStringList& folders, bool subfolders,
                                                 const QList<int>& builtInCards,
                                                 const QString& cacheFolder = {});
