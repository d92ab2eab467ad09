/*
 * Turns in-memory bytes into live Qt resources through temporary files, a generated list and a run
 * of rcc, and withdraws them on destruction. Failures are reported as non-fatal gtest failures, so
 * the test body still runs, possibly without its resources.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QResource>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

// Registers extra Qt resources for one test: each entry "TYPE/NAME" -> bytes becomes
// ":/TYPE/NAME", compiled uncompressed by Qt's own rcc, exactly as the programs embed their media.
class ScopedTestResources {
public:
    explicit ScopedTestResources(const std::map<QString, QByteArray>& files)
    {
        QString qrc = QStringLiteral("<RCC><qresource prefix=\"/\">\n");
        int index = 0;
        for (const auto& [alias, bytes] : files) {
            // Numbered names keep the slash of an alias out of the disk path: the first two
            // entries become f0 and f1.
            const QString source = dir_.filePath(QStringLiteral("f%1").arg(index++));
            QFile out(source);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                ADD_FAILURE() << "cannot write " << source.toStdString();
            // The two-argument arg() fills both places in one pass, so a "%2" inside an alias
            // stays as it is.
            qrc += QStringLiteral("<file alias=\"%1\">%2</file>\n").arg(alias, source);
        }
        qrc += QStringLiteral("</qresource></RCC>\n");
        QFile qrcFile(dir_.filePath(QStringLiteral("test.qrc")));
        if (!qrcFile.open(QIODevice::WriteOnly) || qrcFile.write(qrc.toUtf8()) < 0)
            ADD_FAILURE() << "cannot write the resource list";
        // Flushes the list to disk; rcc is a separate process and could otherwise read it
        // incomplete.
        qrcFile.close();

        rccFile_ = dir_.filePath(QStringLiteral("test.rcc"));
        const QString rcc =
            QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/rcc");
        // Blocks until rcc ends; a negative result means it could not start or crashed.
        const int exitCode =
            QProcess::execute(rcc, {QStringLiteral("--binary"), QStringLiteral("--no-compress"),
                                    qrcFile.fileName(), QStringLiteral("-o"), rccFile_});
        registered_ = exitCode == 0 && QResource::registerResource(rccFile_);
        if (!registered_)
            ADD_FAILURE() << "rcc (" << rcc.toStdString() << ") failed with " << exitCode;
    }
    ~ScopedTestResources()
    {
        // Runs before dir_ is destroyed and deletes the registered file.
        if (registered_)
            QResource::unregisterResource(rccFile_);
    }
    ScopedTestResources(const ScopedTestResources&) = delete;
    ScopedTestResources& operator=(const ScopedTestResources&) = delete;

private:
    QTemporaryDir dir_;
    QString rccFile_;
    bool registered_ = false;
};
