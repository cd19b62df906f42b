// Kalbex: a screen-measurement utility that lives in the tray.

#include <sys/socket.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string_view>

#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/SingleInstance.h"
#include "controller/AppController.h"
#include "platform/wayland/WaylandConnection.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    char byte = 1;
    (void)!write(signalPipe[1], &byte, 1);
}

// Kalbex reads the screen and grabs keys through X11: without an X display it cannot work at all.
std::optional<std::string> missingDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        return std::string("no X11 display found; Kalbex needs an X11 session (DISPLAY is not set)");
    }
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed) {
        return "cannot open the X11 display " + std::string(display) + "; Kalbex needs an X11 session";
    }
    return std::nullopt;
}

// A Wayland session runs the Wayland platform unless Qt is told to use X11 (QT_QPA_PLATFORM=xcb);
// everything else is X11.
kalbex::AppDelegate::Platform sessionPlatform() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    const bool forcesX11 = qpa && std::string_view(qpa).starts_with("xcb");
    return wayland && *wayland && !forcesX11 ? kalbex::AppDelegate::Platform::wayland
                                             : kalbex::AppDelegate::Platform::x11;
}

// Qt cannot start on a compositor it cannot reach (it aborts): the reason is told first.
std::optional<std::string> missingCompositor() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        return "cannot connect to the Wayland compositor " + std::string(name ? name : "") +
               "; Kalbex needs a Wayland or X11 session";
    }
    wl_display_disconnect(display);
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    using kalbex::CommandLine;
    const CommandLine line = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (line.error) {
        std::cerr << "kalbex: " << *line.error << "\n" << CommandLine::usage();
        return 2;
    }
    if (line.command == CommandLine::Command::help) {
        std::cout << CommandLine::usage();
        return 0;
    }
    if (line.command == CommandLine::Command::version) {
        std::cout << "kalbex " << KALBEX_VERSION << "\n";
        return 0;
    }
    const auto platform = sessionPlatform();
    const bool wayland = platform == kalbex::AppDelegate::Platform::wayland;
    if (wayland) {
        if (auto problem = missingCompositor()) {
            std::cerr << "kalbex: " << *problem << std::endl;
            return 1;
        }
        if (!std::getenv("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "wayland");
        }
    } else {
        if (auto problem = missingDisplay()) {
            std::cerr << "kalbex: " << *problem << std::endl;
            return 1;
        }
        // X11 even where the session also offers Wayland to Qt: capture and grabs need it.
        qputenv("QT_QPA_PLATFORM", "xcb");
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kalbex"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kalbex"));
    QApplication::setApplicationVersion(QStringLiteral(KALBEX_VERSION));

    kalbex::SingleInstance instance(
        wayland ? std::getenv("WAYLAND_DISPLAY") : std::getenv("DISPLAY"),
        wayland ? kalbex::SingleInstance::DisplayKind::wayland : kalbex::SingleInstance::DisplayKind::x11);
    if (!instance.acquire()) {
        // A plain second start shows the running one's settings: the user wants to see Kalbex.
        const auto command =
            line.command == CommandLine::Command::run ? CommandLine::Command::settings : line.command;
        if (instance.send(command)) {
            return 0;
        }
        const auto pid = instance.holder();
        std::cerr << "kalbex: another Kalbex"
                  << (pid ? " (process " + std::to_string(*pid) + ")" : std::string())
                  << " holds this display but does not answer" << std::endl;
        return 1;
    }
    if (const auto& problem = instance.problem()) {
        std::cerr << "kalbex: " << *problem << "; a second Kalbex could start beside this one" << std::endl;
    }

    // SIGTERM and SIGINT quit through the event loop, so a running pass ends as on any other quit.
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
    }
    QSocketNotifier quitNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &application, [] { QApplication::quit(); });

    // The overlays, the capture and the clipboard use a connection of our own: Qt's never gets the
    // keys while our overlays have them, and has no layer surfaces.
    std::unique_ptr<kalbex::WaylandConnection> connection;
    if (wayland) {
        connection = std::make_unique<kalbex::WaylandConnection>();
        if (!connection->connected()) {
            std::cerr << "kalbex: cannot connect to the Wayland compositor: " << connection->error()
                      << std::endl;
            return 1;
        }
        if (const std::string missing = connection->missingProtocols(); !missing.empty()) {
            std::cerr << "kalbex: " << missing << std::endl;
            return 1;
        }
    }

    kalbex::AppDelegate delegate(platform, connection.get());
    delegate.applicationDidFinishLaunching();
    auto perform = [&delegate](CommandLine::Command command) {
        if (kalbex::AppController* controller = delegate.controller()) {
            if (command == CommandLine::Command::activate) {
                controller->toggleActivation();
            } else if (command == CommandLine::Command::settings) {
                controller->openSettings();
            }
        }
    };
    instance.listen(perform);
    if (line.command != CommandLine::Command::run) {
        // Once the event loop runs, like a command handed over by a later start.
        QTimer::singleShot(0, &application, [perform, command = line.command] { perform(command); });
    }
    return QApplication::exec();
}
