/*
 * Works out which program word makes the daemon start this very executable. It resolves the
 * running binary through /proc/self/exe, walks the daemon's own folders and then PATH for the
 * installed name, and compares the first hit with itself.
 */
#include "platform/xscreensaver/HackProgram.h"

#include <QList>
#include <QtGlobal>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray canonicalPath(const QByteArray& path)
{
    // realpath allocates its result, hence the free below; a path that cannot be resolved gives an
    // empty array.
    char* resolved = ::realpath(path.constData(), nullptr);
    const QByteArray result = resolved ? QByteArray(resolved) : QByteArray();
    std::free(resolved);
    return result;
}

bool isExecutableFile(const QByteArray& path)
{
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.constData(), X_OK) == 0;
}

} // namespace

QByteArray HackProgramForThisExecutable(const QByteArray& installedName)
{
    const QByteArray self = canonicalPath("/proc/self/exe");
    if (self.isEmpty())
        return installedName; // nowhere to point at: the installed name is the best guess
    // The daemon looks in its own hack folder before PATH.
    QList<QByteArray> folders = {"/usr/libexec/xscreensaver", "/usr/lib/xscreensaver"};
    folders += qgetenv("PATH").split(':');
    for (const QByteArray& folder : folders) {
        if (folder.isEmpty())
            continue;
        const QByteArray candidate = folder + '/' + installedName;
        // The first executable hit decides: if another build stands under that name earlier in the
        // search, the full path is returned, even when a later folder holds this one.
        if (isExecutableFile(candidate))
            return canonicalPath(candidate) == self ? installedName : self;
    }
    return self;
}
