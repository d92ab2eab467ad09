#pragma once

#include "platform/store/UserStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A private folder per test with the store file's path inside it (the "halverin" folder is
// not created, as on a first start).
class UserStoreFixture : public ::testing::Test {
protected:
    QString folder() const { return dir_.path() + QStringLiteral("/halverin"); }
    QString storePath() const { return folder() + QStringLiteral("/user.reg"); }

    void writeRaw(const QByteArray& bytes)
    {
        QDir().mkpath(folder());
        QFile f(storePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QByteArray readRaw() const
    {
        QFile f(storePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A REGEDIT4 file with one key holding the given value lines.
    static QByteArray fileWithKey(const QString& key, const QString& lines)
    {
        return (QStringLiteral("REGEDIT4\n\n[HKEY_CURRENT_USER\\") + key + QStringLiteral("]\n") +
                lines)
            .toUtf8();
    }

    // Files in the folder other than the store file itself.
    QStringList filesBeside() const
    {
        QStringList names = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("user.reg"));
        return names;
    }

    QTemporaryDir dir_;
};
