/*
 * Carries termination signals out of the signal handler into Qt's event loop. The handler sets a
 * flag and writes to a pipe, whose read end wakes a socket notifier that emits
 * terminationRequested(); code without an event loop can use the flag or the descriptor instead.
 */
#include "platform/process/TerminationSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int pipeFds[2] = {-1, -1};
volatile std::sig_atomic_t requested = 0;

void onSignal(int number)
{
    // Only async-signal-safe work here: a flag and one byte into the pipe.
    requested = 1;
    const char byte = char(number);
    // write() may change errno under code interrupted between a failed call and its look at errno.
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};
} // namespace

void InstallTerminationHandlers()
{
    if (pipeFds[0] >= 0)
        return;
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeFds[0] = pipeFds[1] = -1; // without the pipe nobody would hear: keep the defaults
        return;
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : handledSignals)
        sigaction(s, &action, nullptr);
}

bool TerminationRequested() { return requested != 0; }

int TerminationWakeFd() { return pipeFds[0]; }

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    InstallTerminationHandlers();
    if (pipeFds[0] < 0)
        return;
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        // Drains the non-blocking pipe, so signals waiting together give one emission and no
        // leftover byte wakes the notifier again.
        while (::read(pipeFds[0], buffer, sizeof buffer) > 0) {}
        emit terminationRequested();
    });
}
