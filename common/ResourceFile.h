#pragma once

#include <QString>
#include <stdexcept>

// A media file could not be created or written.
class MediaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the embedded resource ":/<resourceType>/<resourceName>" to fileName, byte for byte.
//
// 1. An existing entry at fileName is traced ("file exists " + fileName), made writable for its
//    owner when it is a regular file, and deleted; failures here are ignored.
// 2. A missing resource writes nothing (the old file is gone all the same).
// 3. Only the types "PNG", "JPG", "BMP" and "MID" (case-sensitive) are written; others write
//    nothing. The file is created with mode 0600 and never through a symlink (O_NOFOLLOW).
//
// Throws MediaError when the file cannot be created, written or closed; a partly written file
// is removed before the throw.
void ExtractResourceToFile(const QString& resourceName, const QString& fileName,
                           const QString& resourceType);
