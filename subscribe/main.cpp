// The subscription program: one window that invites the user onto the announcement e-mail
// list. It reads no command line and keeps no settings; it ends with its window, after the
// sign-up request, on SIGTERM, SIGINT or SIGHUP, or when its pictures fail, and every way
// deletes the side panel's temporary pictures.
#include "platform/process/TerminationSignals.h"
#include "subscribe/SubscribeWindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The window decides when the program ends and with which exit code.
    QApplication::setQuitOnLastWindowClosed(false);
    SubscribeWindow window;
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &window, &QWidget::close);
    window.show();
    window.raise();
    window.activateWindow();
    return app.exec();
}
