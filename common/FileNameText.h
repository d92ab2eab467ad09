#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// File names are bytes; most are UTF-8, but a folder copied from an old disk or an archive
// may hold names in another encoding. These conversions keep such names exact: each byte
// that is not part of valid UTF-8 becomes the lone surrogate U+DC80 + (byte - 0x80) in the
// text, and turns back into that byte on the way out. Text from valid UTF-8 is unchanged, so
// for ordinary names they agree with QFile::encodeName and QFile::decodeName.
QString TextFromFileName(QByteArrayView bytes);
QByteArray FileNameFromText(const QString& text);

// The text as a person should see it: every byte that was not UTF-8 shown as U+FFFD.
QString ReadableFileName(const QString& text);
