// Kalbex: a screen-measurement utility that lives in the tray.

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string_view>

#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/DesktopNotification.h"
#include "app/SingleInstance.h"
#include "controller/AppController.h"
#include "core/Diagnostics.h"
#include "desktops/Desktops.h"
#include "platform/Platform.h"
#include "platform/qt/QtMainQueue.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    char byte = 1;
    (void)!write(signalPipe[1], &byte, 1);
}

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

namespace {

// Started from the application menu there is no terminal: the reason goes to the desktop too.
void refuse(const std::string& reason) {
    std::string body = reason;
    if (!body.empty()) {
        body[0] = char(std::toupper(static_cast<unsigned char>(body[0])));
        body += ".";
    }
    kalbex::sendDesktopNotification("Kalbex cannot start", body);
}

}  // namespace

int main(int argc, char** argv) {
    using kalbex::CommandLine;
    const CommandLine line = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (line.error) {
        kalbex::diagnose(*line.error);
        std::cerr << CommandLine::usage();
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
    // The desktop family: chosen once, before Qt starts (Qt aborts on a display it cannot open).
    std::vector<kalbex::DesktopFamily> families;
    for (auto family : {kalbex::x11Desktop(), kalbex::waylandDesktop()}) {
        if (family) {
            families.push_back(std::move(*family));
        }
    }
    std::vector<kalbex::PlatformCandidate> candidates;
    for (const auto& family : families) {
        candidates.push_back({family.family, family.unreachable});
    }
    const kalbex::PlatformChoice choice = kalbex::choosePlatform(
        {variable("KALBEX_PLATFORM"), variable("XDG_SESSION_TYPE"), variable("WAYLAND_DISPLAY"),
         variable("DISPLAY"), variable("QT_QPA_PLATFORM")},
        candidates);
    if (!choice.family) {
        kalbex::diagnose(choice.problem);
        // No display to show a window on, but the session bus may still carry a notification.
        QCoreApplication bare(argc, argv);
        refuse(choice.problem);
        return 1;
    }
    if (!choice.note.empty()) {
        kalbex::diagnose(choice.note);
    }
    const kalbex::DesktopFamily& family = *std::find_if(
        families.begin(), families.end(), [&](const auto& f) { return f.family == *choice.family; });
    family.prepareQt();

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kalbex"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kalbex"));
    QApplication::setApplicationVersion(QStringLiteral(KALBEX_VERSION));

    kalbex::SingleInstance instance(family.displayName(), family.family == kalbex::PlatformFamily::wayland
                                                              ? kalbex::SingleInstance::DisplayKind::wayland
                                                              : kalbex::SingleInstance::DisplayKind::x11);
    if (!instance.acquire()) {
        // A plain second start shows the running one's settings: the user wants to see Kalbex.
        const auto command =
            line.command == CommandLine::Command::run ? CommandLine::Command::settings : line.command;
        if (instance.send(command)) {
            return 0;
        }
        const auto pid = instance.holder();
        kalbex::diagnose("another Kalbex" +
                         (pid ? " (process " + std::to_string(*pid) + ")" : std::string()) +
                         " holds this display but does not answer");
        return 1;
    }
    if (const auto& problem = instance.problem()) {
        kalbex::diagnose(*problem + "; a second Kalbex could start beside this one");
    }

    // SIGTERM and SIGINT quit through the event loop, so a running pass ends as on any other quit.
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
    }
    QSocketNotifier quitNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &application, [] { QApplication::quit(); });

    kalbex::QtMainQueue mainQueue;
    const std::unique_ptr<kalbex::Platform> platform = family.make(mainQueue);
    if (const std::string missing = platform->missing(); !missing.empty()) {
        kalbex::diagnose(missing);
        refuse(missing);
        return 1;
    }

    kalbex::AppDelegate delegate(*platform, mainQueue);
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
