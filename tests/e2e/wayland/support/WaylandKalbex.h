#pragma once
// The real kalbex program on the Wayland test desktop (tests/wayland-session), for the end-to-end
// tests: started with preferences of its own, driven by `kalbex --activate` as a key binding would.
// KALBEX_PROGRAM names the program.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/wayland/support/WaylandTestDesktop.h"
#include "preferences/PreferenceValues.h"

namespace kalbex::test {

using namespace std::chrono_literals;

struct Run {
    int exitCode = -1;
    std::string output;
};

inline Run run(const QString& program, const QStringList& arguments,
               std::chrono::milliseconds timeout = 10s) {
    QProcess process;
    process.start(program, arguments);
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeout)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString()};
}

// Keys through wtype (its arguments).
inline void type(const QStringList& arguments) {
    EXPECT_EQ(run("wtype", arguments).exitCode, 0) << "wtype " << arguments.join(' ').toStdString();
}

// The compositor's pointer, in layout coordinates.
inline bool pointerAt(QPoint at) {
    return swaymsg({"seat", "seat0", "cursor", "set", QString::number(at.x()), QString::number(at.y())});
}

// A press or release of one of the compositor's pointer buttons ("button1", "button3").
inline bool pointerButton(const char* which, bool down) {
    return swaymsg({"seat", "seat0", "cursor", down ? "press" : "release", which});
}

// A keyboard held open: the seat has a keyboard only while a device exists, and a typing tool that
// brings the first one presses its key before any client could listen.
class HeldKeyboard {
  public:
    HeldKeyboard() {
        process_.start("wtype", {"-s", "3600000"});
        EXPECT_TRUE(process_.waitForStarted());
        test::waitUntil([] { return false; }, 300ms);
    }
    ~HeldKeyboard() {
        process_.kill();
        process_.waitForFinished();
    }

  private:
    QProcess process_;
};

class WaylandKalbex {
  public:
    explicit WaylandKalbex(PixelUnits units = PixelUnits::logical) : WaylandKalbex(preferences(units)) {}
    explicit WaylandKalbex(const PreferenceValues& values) {
        QDir(config_.path()).mkpath("kalbex");
        QFile file(config_.filePath("kalbex/preferences.json"));
        auto bytes = encodePreferences(values);
        EXPECT_TRUE(bytes && file.open(QIODevice::WriteOnly));
        file.write(bytes->data(), qint64(bytes->size()));
        file.close();
        QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert("XDG_CONFIG_HOME", config_.path());
        environment_.insert("XDG_RUNTIME_DIR", runtime_.path());
        environment_.remove("QT_QPA_PLATFORM");
        // Qt's Wayland plugin leaves objects behind at exit (suppressed by library); libwayland has
        // no frame pointers, so only the slow unwinder reaches the plugin's frames.
        environment_.insert("ASAN_OPTIONS", environment_.value("ASAN_OPTIONS") + ":fast_unwind_on_malloc=0");
        process_.setProcessEnvironment(environment_);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(KALBEX_PROGRAM, {});
        EXPECT_TRUE(process_.waitForStarted());
    }
    ~WaylandKalbex() {
        process_.terminate();
        if (!test::waitUntil([&] { return process_.state() == QProcess::NotRunning; }, 20s)) {
            process_.kill();
            process_.waitForFinished();
        }
        const std::string rest = output_ + process_.readAll().toStdString();
        if (!rest.empty()) {
            std::printf("--- kalbex output\n%s\n", rest.c_str());
        }
    }

    // Ready once it listens for later starts: its socket is in the runtime folder.
    bool waitUntilReady() {
        return test::waitUntil(
                   [&] {
                       return !QDir(runtime_.path())
                                   .entryList({"kalbex-wayland-*.socket"}, QDir::System)
                                   .isEmpty() ||
                              process_.state() != QProcess::Running;
                   },
                   30s) &&
               process_.state() == QProcess::Running;
    }

    // What the program wrote so far (standard output and error).
    std::string output() {
        output_ += process_.readAll().toStdString();
        return output_;
    }

    // What the compositor's key binding runs: `kalbex --activate`.
    bool activate() { return startAgain("--activate"); }

    // A later start with one argument (`--settings`), which hands it to this one; true when it did.
    bool startAgain(const QString& argument) {
        QProcess second;
        second.setProcessEnvironment(environment_);
        second.start(KALBEX_PROGRAM, {argument});
        return test::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20s) &&
               second.exitCode() == 0;
    }
    bool running() const { return process_.state() == QProcess::Running; }

    // What a later start on the same desktop inherits.
    const QProcessEnvironment& environment() const { return environment_; }
    QString runtimeFolder() const { return runtime_.path(); }

    // The preferences of a user past the onboarding, measuring in `units`.
    static PreferenceValues preferences(PixelUnits units) {
        PreferenceValues values;
        values.units = units;
        values.onboardingComplete = true;
        return values;
    }

    const QProcess& process() const { return process_; }

  private:
    QTemporaryDir config_;
    QTemporaryDir runtime_;
    QProcessEnvironment environment_;
    QProcess process_;
    std::string output_;
};

}  // namespace kalbex::test
