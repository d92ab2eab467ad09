#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <cstdlib>
#include <functional>

// Lets a test start this test binary again as a helper process. When the environment variable
// HALVERIN_TEST_CHILD equals a registered mode name, that mode runs during static
// initialisation (before main, so before any Qt or test framework state exists) and the
// process exits with its result. Register with:
//     const bool registered = RegisterChildMode("name", [] { ...; return 0; });
inline bool RegisterChildMode(const char* mode, const std::function<int()>& run)
{
    const char* wanted = std::getenv("HALVERIN_TEST_CHILD");
    if (wanted != nullptr && std::string_view(wanted) == mode) {
        const int result = run();
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return true;
}

// Starts this binary in the given child mode with extra environment variables.
inline void StartChildMode(QProcess& process, const char* mode,
                           const QList<QPair<QString, QString>>& environment = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HALVERIN_TEST_CHILD"), QString::fromLatin1(mode));
    for (const auto& [name, value] : environment)
        env.insert(name, value);
    process.setProcessEnvironment(env);
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments({});
    process.start();
}
