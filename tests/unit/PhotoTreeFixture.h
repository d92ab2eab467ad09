#pragma once

// Folder trees of small photographs for the catalogue's tests: a flat colour in each format
// the show takes, written by the toolkit (GIF, which it cannot write, by hand), in files and
// links named by raw bytes.
#include "common/FileNameText.h"
#include "photos/PhotoFormat.h"
#include "tests/unit/NativeNames.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <utility>

namespace catalogue {

inline const std::pair<PhotoFormat, const char*> kFormats[] = {
    {PhotoFormat::Jpeg, "JPG"}, {PhotoFormat::Png, "PNG"},   {PhotoFormat::WebP, "WEBP"},
    {PhotoFormat::Bmp, "BMP"},  {PhotoFormat::Gif, nullptr}, {PhotoFormat::Tiff, "TIFF"},
};

// The file's bytes for a small flat-colour picture in format.
inline QByteArray PhotoBytes(PhotoFormat format)
{
    for (const auto& [kind, writer] : kFormats) {
        if (kind != format)
            continue;
        if (!writer) // a 1 x 1 GIF: header, two-colour palette, one image block
            return QByteArray::fromHex("47494638396101000100800000"
                                       "ff0000000000"
                                       "2c000000000100010000"
                                       "02024401003b");
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        return image.save(&buffer, writer) ? bytes : QByteArray();
    }
    return {};
}

// A folder tree in a fresh temporary folder, removed with everything in it at the end.
class PhotoTree {
public:
    PhotoTree() : root_(QFile::encodeName(dir_.path()) + "/tree")
    {
        ::mkdir(root_.constData(), 0700);
    }
    ~PhotoTree()
    {
        for (const QByteArray& path : locked_)
            ::chmod(path.constData(), 0700);
        RemoveNativeTree(root_);
    }
    PhotoTree(const PhotoTree&) = delete;
    PhotoTree& operator=(const PhotoTree&) = delete;

    const QByteArray& root() const { return root_; }
    QString rootText() const { return TextFromFileName(root_); }
    QByteArray at(const QByteArray& relative) const { return root_ + '/' + relative; }
    QString textAt(const QByteArray& relative) const { return TextFromFileName(at(relative)); }

    // Writes the file (and the folders it needs) below the root.
    bool write(const QByteArray& relative, const QByteArray& bytes)
    {
        return makeParents(relative) && WriteNativeFile(at(relative), bytes);
    }
    bool link(const QByteArray& relative, const QByteArray& target)
    {
        return makeParents(relative) && ::symlink(target.constData(), at(relative)) == 0;
    }
    // Takes every permission from the file or folder (given back before removal).
    bool lock(const QByteArray& relative)
    {
        locked_.append(at(relative));
        return ::chmod(at(relative).constData(), 0) == 0;
    }

private:
    bool makeParents(const QByteArray& relative)
    {
        for (qsizetype slash = relative.indexOf('/'); slash > 0;
             slash = relative.indexOf('/', slash + 1))
            if (!MakeNativeFolder(at(relative.left(slash))) && errno != EEXIST)
                return false;
        return true;
    }

    QTemporaryDir dir_;
    QByteArray root_;
    QList<QByteArray> locked_;
};

} // namespace catalogue
