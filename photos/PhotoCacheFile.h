#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <cstring>
#include <optional>

// The files the photograph catalogue keeps in the user's cache folder (the index, the deck) and
// the binary layout they share: little-endian numbers, a checksum at the end. A cache file is
// only ever a help: one that is missing, damaged or foreign reads as nothing.

// "$XDG_CACHE_HOME/halverin" (when XDG_CACHE_HOME is absolute), else "~/.cache/halverin".
QString DefaultPhotoCacheFolder();

// Creates the folder and its missing parents, each with mode 0700; false when it cannot be had.
bool MakeCacheFolder(const QString& folder);

// Replaces path with bytes at once: readers see the old file or the new one, never a part. The
// file has mode 0600. No fsync: a file lost in a crash is rebuilt, which costs only time.
bool WriteCacheFileAtomically(const QString& path, const QByteArray& bytes);

// The whole file, or nothing when it cannot be read or is larger than maxBytes.
std::optional<QByteArray> ReadCacheFile(const QString& path, qint64 maxBytes);

// A fast 64-bit hash of bytes (the same on every run and machine), for the checksums and for
// naming things by their content.
std::uint64_t CacheHash(QByteArrayView bytes, std::uint64_t seed = 0);

// Appends numbers and text to a file's bytes.
class CacheWriter {
public:
    explicit CacheWriter(QByteArrayView magic) { bytes_.append(magic); }
    void u8(std::uint8_t v) { bytes_.append(char(v)); }
    void u32(std::uint32_t v) { little(v); }
    void u64(std::uint64_t v) { little(v); }
    void i64(std::int64_t v) { little(std::uint64_t(v)); }
    void utf16(QStringView text, qsizetype from = 0);
    void reserve(qsizetype bytes) { bytes_.reserve(bytes); }
    // The bytes with their checksum appended.
    QByteArray finish();

private:
    template <typename T> void little(T v)
    {
        char raw[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i)
            raw[i] = char(std::uint8_t(v >> (8 * i)));
        bytes_.append(raw, sizeof(T));
    }
    QByteArray bytes_;
};

// Reads what CacheWriter wrote. Every read is checked against the end; after the first that
// fails, ok() is false and every further read yields zero.
class CacheReader {
public:
    // Checks the magic and the checksum; ok() tells whether both were right.
    CacheReader(QByteArrayView file, QByteArrayView magic);
    bool ok() const { return ok_; }
    bool atEnd() const { return at_ == end_; }
    qsizetype left() const { return end_ - at_; }
    std::uint8_t u8() { return std::uint8_t(little<std::uint8_t>()); }
    std::uint32_t u32() { return little<std::uint32_t>(); }
    std::uint64_t u64() { return little<std::uint64_t>(); }
    std::int64_t i64() { return std::int64_t(little<std::uint64_t>()); }
    // chars UTF-16 code units appended to text.
    void utf16(qsizetype chars, QString& text);

private:
    template <typename T> T little()
    {
        if (!take(sizeof(T)))
            return 0;
        T v = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            v |= T(std::uint8_t(data_[at_ - sizeof(T) + i])) << (8 * i);
        return v;
    }
    bool take(qsizetype bytes)
    {
        if (!ok_ || bytes < 0 || bytes > end_ - at_)
            return ok_ = false;
        at_ += bytes;
        return true;
    }
    const char* data_ = nullptr;
    qsizetype at_ = 0;
    qsizetype end_ = 0;
    bool ok_ = false;
};
