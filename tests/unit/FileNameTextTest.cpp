#include "common/FileNameText.h"

#include <QFile>
#include <gtest/gtest.h>

// Names of every kind survive the trip to text and back byte for byte; valid UTF-8 reads as
// the toolkit reads it, and what is not UTF-8 is shown with replacement characters.
TEST(FileNameText, EveryNameRoundTripsExactly)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        bool utf8;
    } cases[] = {
        {"plain", "qvmusic", true},
        {"accents", "\xc3\x89t\xc3\xa9 \xc3\xa0 Z\xc3\xbcrich", true},
        {"outside the basic plane", "song \xf0\x9f\x8e\xb5", true},
        {"Latin-1", "Caf\xe9", false},
        {"every high byte alone",
         [] {
             QByteArray b;
             for (int c = 0x80; c <= 0xff; ++c)
                 b += char(c);
             return b;
         }(),
         false},
        {"cut-short sequence at the end", "abc\xe2\x82", false},
        {"overlong slash",
         "a\xc0\xaf"
         "b",
         false},
        {"encoded surrogate", "x\xed\xa0\x80y", false},
        {"past U+10FFFF", "\xf4\x90\x80\x80", false},
        {"valid pair beside a stray byte", "\xf0\x9f\x8e\xb5\xff", false},
    };
    for (const Case& c : cases) {
        const QString text = TextFromFileName(c.bytes);
        EXPECT_EQ(FileNameFromText(text), c.bytes) << c.what;
        if (c.utf8) {
            EXPECT_EQ(text, QFile::decodeName(c.bytes)) << c.what;
            EXPECT_EQ(ReadableFileName(text), text) << c.what;
        } else {
            EXPECT_TRUE(ReadableFileName(text).contains(QChar(QChar::ReplacementCharacter)))
                << c.what;
        }
    }
    EXPECT_EQ(ReadableFileName(TextFromFileName("Caf\xe9!")),
              QString::fromUtf8("Caf\xef\xbf\xbd!"));
    // A name may begin with a byte-order mark, which the toolkit's own decoding drops.
    const QByteArray bom = "\xef\xbb\xbfname";
    EXPECT_EQ(TextFromFileName(bom), QChar(0xfeff) + QStringLiteral("name"));
    EXPECT_EQ(FileNameFromText(TextFromFileName(bom)), bom);
}
