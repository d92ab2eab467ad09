#pragma once

#include <QUrl>

// The maker's web pages that the About and Services pages open. The host names are build
// settings (HALVERIN_SAVER_HOST, HALVERIN_PHOTO_HOST).
namespace WebLinks {

inline QUrl Page(const char* host, const char* path)
{
    return QUrl(QStringLiteral("https://") + QLatin1String(host) + QLatin1String(path) +
                QStringLiteral("?hlvrin_abs"));
}

inline QUrl ScreenSaverPage() { return Page(HALVERIN_SAVER_HOST, "/screensavers/hlvrin/"); }
inline QUrl StockPhotoPage() { return Page(HALVERIN_PHOTO_HOST, "/stock_photos/"); }
inline QUrl PhotographyPage() { return Page(HALVERIN_PHOTO_HOST, "/photography/"); }

// What a link label shows for a page: its address without the query word.
inline QString Shown(const QUrl& url) { return url.toString(QUrl::RemoveQuery); }

} // namespace WebLinks
