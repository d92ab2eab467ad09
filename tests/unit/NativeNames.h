#pragma once

// Files and folders named by raw bytes, for the tests of names that are not UTF-8, which
// the toolkit's file classes cannot reach.
#include <QByteArray>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

inline bool MakeNativeFolder(const QByteArray& path)
{
    return ::mkdir(path.constData(), 0700) == 0;
}

inline bool WriteNativeFile(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool whole = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && whole;
}

// Removes path and everything below it (QTemporaryDir gives up on such names).
inline void RemoveNativeTree(const QByteArray& path)
{
    ::nftw(
        path.constData(),
        [](const char* name, const struct stat*, int, FTW*) { return ::remove(name), 0; }, 16,
        FTW_DEPTH | FTW_PHYS);
}
