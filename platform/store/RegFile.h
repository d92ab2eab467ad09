#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

/* The REGEDIT4 text format of the per-user store, as an in-memory document.

     REGEDIT4

     ; a comment
     [HKEY_CURRENT_USER\Software\Example]
     "Count"=dword:0000000a           ; a comment after the data
     "Title"="text with \\ and \" escaped"
     "Path"=hex(2):25,00,48,00,00,00
     "Blob"=hex:01,02,\
       03

   The file is UTF-8. Key paths and value names compare case-insensitively and keep the
   spelling they were first written with. Hex data may continue on the next line after a
   trailing backslash; strings never continue.

   The file is read line by line, so that one slip made by hand costs only its own line:
   a line that fits no form is kept byte for byte in its place and written back as it was,
   like comments. Blank lines are not kept; the writer puts one before each section. */

struct RegValue {
    enum class Kind {
        Dword,      // dword:XXXXXXXX
        String,     // "text"
        Hex,        // hex:.. (type 3) or hex(N):..
        Unreadable, // well-formed line whose data no reader can use (a dword wider than 32
                    // bits); kept and rewritten verbatim so nothing the user had is lost
    };

    // Registry type numbers that the hex form may carry.
    static constexpr unsigned kTypeString = 1;
    static constexpr unsigned kTypeExpandString = 2;
    static constexpr unsigned kTypeBinary = 3;
    static constexpr unsigned kTypeDword = 4;

    QString name; // empty for the key's default value, written as @
    Kind kind = Kind::String;
    quint32 dword = 0;
    QString text;                   // String
    unsigned hexType = kTypeBinary; // Hex
    QByteArray bytes;               // Hex
    QString raw;                    // Unreadable: the text after '='
    QString comment;                // "; ..." after the data, kept when the data changes
};

// One line of a section (or of the part before the first section): a value, or a comment
// or unreadable line kept as the bytes it was read as.
struct RegEntry {
    bool isValue = false;
    RegValue value;      // isValue
    QByteArray verbatim; // otherwise: the line without its line break
};

class RegKey {
public:
    explicit RegKey(QString path) : path_(std::move(path)) {}

    // Full path including the hive, e.g. "HKEY_CURRENT_USER\Software\Example"; empty for
    // a block of lines that belongs to no key.
    const QString& path() const { return path_; }
    // A comment after the section's closing bracket, kept on rewrite.
    const QString& comment() const { return comment_; }
    void setComment(QString comment) { comment_ = std::move(comment); }

    const RegValue* findValue(QStringView name) const;
    // Sets a value, replacing the data of one with the same name (its spelling, place and
    // comment kept).
    void setValue(const RegValue& value);
    void addVerbatim(QByteArray line);
    const std::vector<RegEntry>& entries() const { return entries_; }

private:
    // Position of the value in entries_, if it has one.
    std::optional<size_t> positionOf(QStringView name) const;

    // Most keys hold a handful of values, found fastest by a scan; an index pays off
    // only above this many.
    static constexpr size_t kScanLimit = 16;

    QString path_;
    QString comment_;
    std::vector<RegEntry> entries_;
    size_t valueCount_ = 0;
    QHash<QString, size_t> valueIndex_; // case-folded name -> position in entries_, once
                                        // there are more than kScanLimit values
};

class RegDocument {
public:
    const RegKey* findKey(QStringView path) const;
    // True when the key has a section of its own or is the parent of one.
    bool keyExists(QStringView path) const;
    // The key's section, appended when it has none yet (then *added is set).
    RegKey& addKey(const QString& path, bool* added = nullptr);
    // Sets a value in the key, adding the key when it has no section yet.
    void setValue(const QString& path, const RegValue& value);
    // A block of lines kept verbatim that belongs to no key (after a section header that
    // cannot be read): an entry of keys() with an empty path, written without a header.
    RegKey& addUnownedBlock();

    const std::vector<RegKey>& keys() const { return keys_; }
    // Lines before the first section (the header excepted), kept verbatim.
    std::vector<QByteArray> preamble;

private:
    std::vector<RegKey> keys_;
    QHash<QString, size_t> keyIndex_; // case-folded path -> position in keys_
    QSet<QString> parents_;           // case-folded paths of every key's ancestors
};

// What reading a file found.
struct ParsedRegFile {
    RegDocument document;
    // 1-based numbers of the lines that fit no form (kept in the document verbatim).
    std::vector<int> unreadableLines;
    // False when not one line of the file is the header, a section or a value: the file
    // is no store file at all.
    bool recognised = false;
};

ParsedRegFile ParseRegFile(const QByteArray& bytes);

// Writes the document in the same format. Strings that hold line breaks or zero characters
// cannot be quoted on one line and are written as hex(1) (UTF-16LE, zero-terminated).
// Names that cannot be written (line breaks) must be refused before they get here.
QByteArray FormatRegFile(const RegDocument& document);

// True when a key path or value name can be written to the file.
bool IsStorableName(QStringView name);

// The text of a hex(1) or hex(2) value: UTF-16LE up to the first zero character.
QString DecodeUtf16String(const QByteArray& bytes);
// UTF-16LE bytes with a terminating zero character, as regedit writes them.
QByteArray EncodeUtf16String(QStringView text);
