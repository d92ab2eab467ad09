/*
 * Completes a folder path as text, without consulting the file system.
 */
#include "common/Path.h"

QString AddTrailingSeparator(const QString& path)
{
    return path.endsWith(u'/') ? path : path + u'/';
}
