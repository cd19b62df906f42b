/*
 * Lets tests wait for and steer a live sway session. swaymsg() and, through it, showBackground()
 * rest on waitUntil(), which keeps the Qt event loop turning so that events arrive while a test
 * blocks. Failures of these two are recorded in the running test as well as returned as false.
 */
#include "platform/wayland/support/WaylandTestDesktop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <atomic>

namespace kalbex::test {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout.count()) {
            // A last look, as the condition may have come true since the loop tested it.
            return condition();
        }
        // Handles events for up to 10 ms; the short sleep after it keeps an idle wait from
        // spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

bool swaymsg(const QStringList& arguments) {
    QProcess process;
    process.start("swaymsg", arguments);
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; })) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "swaymsg " << arguments.join(' ').toStdString() << " did not finish";
        return false;
    }
    bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok) {
        ADD_FAILURE() << "swaymsg " << arguments.join(' ').toStdString() << ": "
                      << process.readAllStandardOutput().toStdString()
                      << process.readAllStandardError().toStdString();
    }
    return ok;
}

bool showBackground(const QString& output, const QImage& image) {
    // A new name each time: swaybg reads the file when it starts.
    static std::atomic<int> serial = 0;
    QString folder = qEnvironmentVariable("KALBEX_WAYLAND_SHARE");
    if (folder.isEmpty()) {
        ADD_FAILURE() << "KALBEX_WAYLAND_SHARE is not set: run under tests/wayland-session";
        return false;
    }
    // The first call for HEADLESS-1 writes background-HEADLESS-1-1.png.
    QString path = QString("%1/background-%2-%3.png").arg(folder, output).arg(++serial);
    if (!image.save(path, "PNG")) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return false;
    }
    return swaymsg({"output", output, "bg", path, "center"});
}

}  // namespace kalbex::test
