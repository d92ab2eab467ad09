#pragma once

#include <QByteArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

// Sets (or, given nullopt, unsets) an environment variable and restores the old state.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<QByteArray>& value) : name_(name)
    {
        if (qEnvironmentVariableIsSet(name))
            old_ = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            qputenv(name_, *old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<QByteArray> old_;
};

// Points TempDir() at a fresh private folder for the life of a test: XDG_RUNTIME_DIR becomes a
// new temporary directory, so TempDir() is runtime() + "/halverin/".
class PrivateRuntimeDir : public ::testing::Test {
protected:
    QString runtime() const { return runtimeDir_.path(); }
    QString tempDir() const { return runtimeDir_.path() + QStringLiteral("/halverin/"); }

private:
    QTemporaryDir runtimeDir_;
    ScopedEnv xdg_{"XDG_RUNTIME_DIR", runtimeDir_.path().toLocal8Bit()};
};
