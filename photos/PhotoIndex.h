#pragma once

#include "photos/PhotoFinder.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The photographs found the last time the folders were walked, kept in the cache folder so that
// a show can deal them before its own walk is over. One file per folder setting (the folder list
// and whether subfolders count), named by a hash of it and holding it too, so that an index
// never answers for another setting. Binary, with a checksum: reading 100,000 records takes a
// few tens of milliseconds. A missing, damaged or foreign file reads as no index.
class PhotoIndex {
public:
    PhotoIndex(const QString& cacheFolder, const QStringList& folders, bool subfolders);

    const QString& FilePath() const { return path_; }

    std::optional<QList<PhotoRecord>> Read() const;

    // Replaces the file at once (the cache folder is made when missing); false when it could not.
    bool Write(const QList<PhotoRecord>& records) const;

private:
    QString setting_;
    QString path_;
};
