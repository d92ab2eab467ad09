#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP end the saver the orderly way (music stopped, temporary files
// deleted, exit code 0) from the first instruction on. The handlers only note the signal and
// write one byte into a pipe; whoever runs at that moment asks TerminationRequested() or waits
// on TerminationWakeFd().

// Installs the handlers; call first thing in main. Safe to call again.
void InstallTerminationHandlers();

// True once one of the signals arrived.
bool TerminationRequested();

// The read end of the pipe the handlers write to: readable once a signal arrived (until a
// TerminationSignals object drains it). -1 before InstallTerminationHandlers().
int TerminationWakeFd();

// Turns the signals into a Qt signal on the user-interface thread. A signal that came before
// this object existed is reported as soon as the event loop runs. Installs the handlers if
// that has not happened yet. One instance at a time.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);

signals:
    void terminationRequested();

private:
    QSocketNotifier* notifier_ = nullptr;
};
