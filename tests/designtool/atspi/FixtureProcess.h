#pragma once

// The design-tool fixture (kalbex-design-tool-fixture) run by a test, and the switch of the
// session's accessibility bus, on a desktop started with desktop-session --accessibility.

#include <signal.h>

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>

#include "platform/x11/support/TestDesktop.h"

namespace kalbex::test {

// Whether org.a11y.Status IsEnabled reads true (the accessibility bus starts when first asked).
inline bool accessibilityEnabled() {
    auto result =
        runCommand(QStringLiteral("gdbus"),
                   {"call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                    "--method", "org.freedesktop.DBus.Properties.Get", "org.a11y.Status", "IsEnabled"});
    return result.exitCode == 0 && result.output.find("true") != std::string::npos;
}

// Sets org.a11y.Status IsEnabled, starting the accessibility bus when needed; true once it reads so.
inline bool setAccessibilityEnabled(bool enabled) {
    const QString value = enabled ? QStringLiteral("<true>") : QStringLiteral("<false>");
    runCommand(QStringLiteral("gdbus"),
               {"call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus", "--method",
                "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled", value});
    return accessibilityEnabled() == enabled;
}

class DesignToolFixture {
  public:
    explicit DesignToolFixture(QStringList arguments = {}) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(KALBEX_DESIGN_TOOL_FIXTURE), arguments);
    }
    ~DesignToolFixture() {
        resume();
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    DesignToolFixture(const DesignToolFixture&) = delete;
    DesignToolFixture& operator=(const DesignToolFixture&) = delete;

    // The selected layer's interior in root pixels, once the window is drawn; empty when it never is.
    QRect waitForLayer() {
        QRect layer;
        waitUntil(
            [&] {
                if (!process_.canReadLine()) {
                    process_.waitForReadyRead(20);
                    return false;
                }
                const QStringList words = QString::fromUtf8(process_.readLine()).trimmed().split(' ');
                if (words.size() == 2 && words[0] == QStringLiteral("window")) {
                    window_ = words[1].toUInt();
                }
                if (words.size() == 5 && words[0] == QStringLiteral("layer")) {
                    layer = QRect(words[1].toInt(), words[2].toInt(), words[3].toInt(), words[4].toInt());
                }
                return !layer.isEmpty();
            },
            std::chrono::seconds(20));
        return layer;
    }

    // The fixture's window, known once waitForLayer answered.
    std::uint32_t window() const { return window_; }
    int processID() const { return static_cast<int>(process_.processId()); }
    void pause() { ::kill(static_cast<pid_t>(process_.processId()), SIGSTOP); }
    void resume() {
        if (process_.state() == QProcess::Running) {
            ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);
        }
    }

  private:
    QProcess process_;
    std::uint32_t window_ = 0;
};

}  // namespace kalbex::test
