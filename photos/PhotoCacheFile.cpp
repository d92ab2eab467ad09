/*
 * Stores cache data so that a damaged file is noticed and dropped. Saving goes from CacheWriter,
 * whose finish() appends a hash of all earlier bytes, to an atomic replace through a temporary
 * file. Loading goes from ReadCacheFile to CacheReader, which recomputes that hash before it hands
 * out a value. Fields must be read in the order in which they were appended, since the layout
 * carries no field tags.
 */
#include "photos/PhotoCacheFile.h"

#include "common/FileNameText.h"

#include <QDir>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kChecksumBytes = 8;

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

std::uint64_t mix(std::uint64_t v)
{
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    v *= 0xc4ceb9fe1a85ec53ULL;
    v ^= v >> 33;
    return v;
}

// bits must be 1 to 63, as a shift by 64 is undefined.
std::uint64_t rotateLeft(std::uint64_t v, int bits) { return (v << bits) | (v >> (64 - bits)); }

} // namespace

QString DefaultPhotoCacheFolder()
{
    const QString cacheHome = TextFromFileName(qgetenv("XDG_CACHE_HOME"));
    const QString base =
        cacheHome.startsWith(u'/') ? cacheHome : QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/halverin");
}

bool MakeCacheFolder(const QString& folder)
{
    const QByteArray native = FileNameFromText(folder);
    struct stat info {};
    if (::stat(native.constData(), &info) == 0)
        return S_ISDIR(info.st_mode);
    const QString parent = parentOf(folder);
    // The recursion ends at an existing folder or at "/", which is its own parent.
    if (parent != folder && !MakeCacheFolder(parent))
        return false;
    return ::mkdir(native.constData(), 0700) == 0 || errno == EEXIST;
}

bool WriteCacheFileAtomically(const QString& path, const QByteArray& bytes)
{
    if (!MakeCacheFolder(parentOf(path)))
        return false;
    // The temporary file lies beside the target because rename replaces a file atomically only
    // within one file system.
    QByteArray temporary = FileNameFromText(path) + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return false;
    const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes);
    // Closed even after a failed write, and checked, since close can report a late write error.
    const bool closed = ::close(fd) == 0;
    if (written && closed &&
        ::rename(temporary.constData(), FileNameFromText(path).constData()) == 0)
        return true;
    ::unlink(temporary.constData());
    return false;
}

std::optional<QByteArray> ReadCacheFile(const QString& path, qint64 maxBytes)
{
    const int fd = ::open(FileNameFromText(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<QByteArray> result;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxBytes) {
        QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
        qsizetype have = 0;
        while (have < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + have, size_t(bytes.size() - have));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            have += got;
        }
        // A file that shrank while being read yields nothing rather than a short result.
        if (have == bytes.size())
            result = std::move(bytes);
    }
    ::close(fd);
    return result;
}

std::uint64_t CacheHash(QByteArrayView bytes, std::uint64_t seed)
{
    // The length enters the start value, because the zero-filled tail alone would not tell a final
    // zero byte from none.
    std::uint64_t h = mix(seed ^ (std::uint64_t(bytes.size()) * 0x9e3779b97f4a7c15ULL));
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    for (; left >= 8; p += 8, left -= 8) {
        const std::uint64_t word = qFromLittleEndian<std::uint64_t>(p);
        h = rotateLeft(h ^ (word * 0x87c37b91114253d5ULL), 31) * 0x4cf5ad432745937fULL;
    }
    std::uint64_t tail = 0;
    for (qsizetype i = 0; i < left; ++i)
        tail |= std::uint64_t(std::uint8_t(p[i])) << (8 * i);
    h = rotateLeft(h ^ (tail * 0x87c37b91114253d5ULL), 31) * 0x4cf5ad432745937fULL;
    return mix(h);
}

void CacheWriter::utf16(QStringView text, qsizetype from)
{
    const qsizetype chars = text.size() - from;
    const qsizetype at = bytes_.size();
    bytes_.resize(at + chars * 2);
    qToLittleEndian<quint16>(text.utf16() + from, chars, bytes_.data() + at);
}

// The hash covers the magic too. The buffer is moved out, so the writer is spent after this call.
QByteArray CacheWriter::finish()
{
    u64(CacheHash(bytes_));
    return std::move(bytes_);
}

// A 40-byte file with an 8-byte magic has body 32, so values run from 8 to 32 and left() is 24.
// The bytes are not copied and must outlive the reader. On a mismatch ok_ stays false and every
// read fails.
CacheReader::CacheReader(QByteArrayView file, QByteArrayView magic)
{
    if (file.size() < magic.size() + kChecksumBytes || !file.startsWith(magic))
        return;
    const qsizetype body = file.size() - kChecksumBytes;
    if (qFromLittleEndian<std::uint64_t>(file.data() + body) != CacheHash(file.first(body)))
        return;
    data_ = file.data();
    at_ = magic.size();
    end_ = body;
    ok_ = true;
}

void CacheReader::utf16(qsizetype chars, QString& text)
{
    // Halving left() instead of doubling chars first keeps a huge count from overflowing.
    if (chars < 0 || chars > left() / 2 || !take(chars * 2))
        return void(ok_ = false);
    const qsizetype at = text.size();
    text.resize(at + chars);
    // take() has already moved at_ past the text, so its start is chars * 2 back.
    qFromLittleEndian<quint16>(data_ + at_ - chars * 2, chars, text.data() + at);
}
