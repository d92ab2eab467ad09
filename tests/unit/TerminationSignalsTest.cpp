/*
 * Checks that a termination signal is survived, remembered and reported even when it comes before
 * the event loop. Each signal is raised in a child process, so a missing handler kills only that
 * child. The child's exit code carries the result: 0 for success, other values for the step that
 * failed.
 */
#include "platform/process/TerminationSignals.h"

#include "tests/unit/ChildMode.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>

namespace {

// A missing or unknown name means SIGTERM, so "TERM" needs no branch.
int SignalNamed(const char* name)
{
    const std::string_view text = name ? name : "";
    return text == "INT" ? SIGINT : text == "HUP" ? SIGHUP : SIGTERM;
}

// Child "early": the signal comes before any Qt object exists; the process survives it, knows
// of it, and a TerminationSignals made later still reports it once the event loop runs.
const bool earlyRegistered = RegisterChildMode("termination-early", [] {
    InstallTerminationHandlers();
    std::raise(SignalNamed(std::getenv("HALVERIN_TEST_SIGNAL")));
    if (!TerminationRequested())
        return 2;
    // With a timeout of 0 the descriptor must be readable already.
    pollfd wake{TerminationWakeFd(), POLLIN, 0};
    if (::poll(&wake, 1, 0) != 1)
        return 3;
    int argc = 1;
    char name0[] = "child";
    char* argv[] = {name0, nullptr};
    QCoreApplication app(argc, argv);
    TerminationSignals termination;
    bool reported = false;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, [&] {
        reported = true;
        QCoreApplication::quit();
    });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(4); });
    const int code = app.exec();
    // If the timer ends the loop, reported is still false and the child returns 5.
    return reported ? code : 5;
});

TEST(TerminationSignals, ASignalBeforeTheEventLoopIsNotedAndReportedOnceItRuns)
{
    for (const char* signal : {"TERM", "INT", "HUP"}) {
        SCOPED_TRACE(signal);
        QProcess child;
        StartChildMode(child, "termination-early",
                       {{QStringLiteral("HALVERIN_TEST_SIGNAL"), QString::fromLatin1(signal)}});
        ASSERT_TRUE(child.waitForFinished(20000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "killed by the signal";
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    }
}

} // namespace
