#pragma once

#include <QByteArray>
#include <QString>
#include <QList>
#include <QStringView>
#include <optional>
#include <vector>

/* The REGEDIT4 text format of the per-user store, as an in-memory document.

     REGEDIT4

     [HKEY_CURRENT_USER\Software\Example]
     "Count"=dword:0000000a
     "Title"="text with \\ and \" escaped"
     "Path"=hex(2):25,00,48,00,00,00
     "Blob"=hex:01,02,\
       03

   The file is UTF-8. Key paths and value names compare case-insensitively and keep the
   spelling they were first written with. Hex data may continue on the next line after a
   trailing backslash; strings never continue. */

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
    QString text;                 // String
    unsigned hexType = kTypeBinary; // Hex
    QByteArray bytes;             // Hex
    QString raw;                  // Unreadable: the text after '='
};

struct RegKey {
    QString path; // full path including the hive, e.g. "HKEY_CURRENT_USER\Software\Example"
    std::vector<RegValue> values;

    RegValue* findValue(QStringView name);
    const RegValue* findValue(QStringView name) const;
};

struct RegDocument {
    std::vector<RegKey> keys;

    RegKey* findKey(QStringView path);
    const RegKey* findKey(QStringView path) const;
    // True when the key has a section of its own or is the parent of one.
    bool keyExists(QStringView path) const;
    // The key's section, appended when it has none yet.
    RegKey& addKey(const QString& path);
    // Sets a value, replacing the data of one with the same name (first spelling kept).
    void setValue(const QString& path, const RegValue& value);
};

// Parses the file's bytes; nullopt when they are not a well-formed REGEDIT4 file (no
// header, undecodable text, a line that fits no form, hex data cut off, ...).
std::optional<RegDocument> ParseRegFile(const QByteArray& bytes);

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
