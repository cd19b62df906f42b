// Kalbex: a screen-measurement utility that lives in the tray.

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>

#include "app/AppDelegate.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    char byte = 1;
    (void)!write(signalPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kalbex"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kalbex"));

    // SIGTERM and SIGINT quit through the event loop, so a running pass ends as on any other quit.
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
    }
    QSocketNotifier quitNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &application, [] { QApplication::quit(); });

    kalbex::AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    return QApplication::exec();
}
