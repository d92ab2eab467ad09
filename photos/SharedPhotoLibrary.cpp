/*
 * Hands out one PhotoLibrary per distinct set of arguments for as long as somebody holds it. The
 * map keeps weak pointers, so it does not keep a library alive itself.
 */
#include "photos/SharedPhotoLibrary.h"

#include "photos/PhotoFolders.h"

#include <map>
#include <mutex>

std::shared_ptr<PhotoLibrary> SharedPhotoLibrary(const QStringList& folders, bool subfolders,
                                                 const QList<int>& builtInCards,
                                                 const QString& cacheFolder)
{
    // Never destroyed: a library may be let go by a helper thread while the program ends.
    static auto* mutex = new std::mutex;
    static auto* libraries = new std::map<QString, std::weak_ptr<PhotoLibrary>>;
    QString key = JoinPhotoFolders(folders) +
                  (subfolders ? QStringLiteral("\n1\n") : QStringLiteral("\n0\n"));
    // The space keeps cards 1 and 2 apart from card 12.
    for (const int number : builtInCards)
        key += QString::number(number) + u' ';
    key += u'\n';
    key += cacheFolder;

    // Held until the new library is in the map, so that two threads asking at once get the same
    // one.
    const std::lock_guard lock(*mutex);
    std::erase_if(*libraries, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<PhotoLibrary>& kept = (*libraries)[key];
    std::shared_ptr<PhotoLibrary> library = kept.lock();
    if (!library) {
        library = std::make_shared<PhotoLibrary>(folders, subfolders, builtInCards, cacheFolder);
        kept = library;
    }
    return library;
}
