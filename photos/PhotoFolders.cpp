/*
 * Turns a list of folders into one setting string and back, and supplies a default folder. Joining
 * escapes what splitting unescapes, so non-empty names survive the round trip; both drop empty
 * ones.
 */
#include "photos/PhotoFolders.h"

#include <QDir>
#include <QStandardPaths>

QStringList SplitPhotoFolders(const QString& stored)
{
    QStringList folders;
    QString folder;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar c = stored[i];
        // The escaped character is taken as it is: a\:b gives the single folder a:b. A lone
        // backslash at the end stays a backslash.
        if (c == u'\\' && i + 1 < stored.size()) {
            folder += stored[++i];
        } else if (c == u':') {
            if (!folder.isEmpty())
                folders.append(folder);
            folder.clear();
        } else {
            folder += c;
        }
    }
    if (!folder.isEmpty())
        folders.append(folder);
    return folders;
}

QString JoinPhotoFolders(const QStringList& folders)
{
    QStringList escaped;
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        QString text;
        for (QChar c : folder) {
            if (c == u'\\' || c == u':')
                text += u'\\';
            text += c;
        }
        escaped.append(text);
    }
    return escaped.join(u':');
}

QString DefaultPhotoFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return pictures.isEmpty() ? QDir::homePath() + QStringLiteral("/Pictures") : pictures;
}
