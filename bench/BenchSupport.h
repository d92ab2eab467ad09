#pragma once

// Helpers the benchmarks share: a timer that never fires, the embedded photographs as files, and
// a clock of the whole process's processor time (every thread, the library's workers too).
#include "transition/StepTimer.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

class IdleTimer : public StepTimer {
public:
    void start() override { active_ = true; }
    void stop() override { active_ = false; }
    void setInterval(int ms) override { interval_ = ms; }
    int interval() const override { return interval_; }
    bool isActive() const override { return active_; }

private:
    int interval_ = 250;
    bool active_ = false;
};

// The twenty embedded photographs as files in dir, as the show reads them; empty on failure.
inline QStringList PhotographFiles(const QTemporaryDir& dir)
{
    QStringList files;
    for (int n = 1; n <= 20; ++n) {
        const QString path = dir.filePath(QStringLiteral("IMAGE%1.jpg").arg(n));
        QFile in(QStringLiteral(":/JPG/IMAGE%1").arg(n));
        QFile out(path);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) ||
            out.write(in.readAll()) != in.size())
            return {};
        files.append(path);
    }
    return files;
}

// Wall time and the processor time of all threads of the process, in milliseconds.
struct Cost {
    double wallMs = 0;
    double cpuMs = 0;
    Cost& operator+=(const Cost& o)
    {
        wallMs += o.wallMs;
        cpuMs += o.cpuMs;
        return *this;
    }
};

inline double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

template <typename F> Cost Measure(F&& work)
{
    using Clock = std::chrono::steady_clock;
    const double cpu = ProcessCpuMs();
    const auto wall = Clock::now();
    work();
    return {std::chrono::duration<double, std::milli>(Clock::now() - wall).count(),
            ProcessCpuMs() - cpu};
}

// The value below which fraction p of the samples lie (p in 0..1); 0 for no samples.
inline double Percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const size_t at = std::min(samples.size() - 1, size_t(p * double(samples.size() - 1) + 0.5));
    return samples[at];
}
