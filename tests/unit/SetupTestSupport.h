#pragma once

#include "platform/store/UserStore.h"
#include "saver/Settings.h"
#include "saver/SetupDialog.h"
#include "tests/unit/ScopedEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>
#include <optional>

// A setup dialog over a settings file of its own and a private temporary folder, as the
// program opens it: settings loaded, then shown (which runs the first activation).
class SetupDialogFixture : public PrivateRuntimeDir {
protected:
    QString storePath() const { return storeDir_.path() + QStringLiteral("/halverin/user.reg"); }

    // Writes the settings key with the given value lines (REGEDIT4 syntax).
    void writeSettings(const QString& lines)
    {
        QDir().mkpath(storeDir_.path() + QStringLiteral("/halverin"));
        QFile file(storePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(
            ("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quorvane\\Halverin - QV]\n" + lines + "\n")
                .toUtf8());
    }

    QByteArray storeBytes() const
    {
        QFile file(storePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The settings as a fresh start would load them from the file.
    SaverSettings storedSettings() const
    {
        UserStore store(storePath());
        SaverSettings s;
        LoadSettings(s, store);
        return s;
    }

    void open(QSize screen = {1280, 1024})
    {
        store_ = std::make_unique<UserStore>(storePath());
        LoadSettings(settings_, *store_);
        dialog_ = std::make_unique<SetupDialog>(settings_, *store_);
        dialog_->setScreenSizeSource([screen] { return screen; });
        dialog_->setProgramEnd([this] { programEnded_ = true; });
        dialog_->show();
    }

    template <class T> T* child(const char* name) const
    {
        T* widget = dialog_->findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    void click(const char* name) { child<QAbstractButton>(name)->click(); }

    bool bitmapExists(const char* name) const
    {
        return QFile::exists(tempDir() + QLatin1String(name));
    }

    QTemporaryDir storeDir_;
    SaverSettings settings_;
    std::unique_ptr<UserStore> store_;
    std::unique_ptr<SetupDialog> dialog_;
    bool programEnded_ = false;
};
