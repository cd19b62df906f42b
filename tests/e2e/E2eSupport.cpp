/*
 * Drives kalbex from outside, as a separate process, and judges it by what another X client can
 * see: windows, screen pixels, clipboard text and process output. Most helpers run a command-line
 * tool through tool() and read its exit code or text, and the waiting ones repeat such a read in
 * test::waitUntil. A timeout comes back in the return value for the caller to assert, while a
 * failed xdotool or import call is recorded as a test failure here. A pass needs waitUntilReady()
 * first, then startPass().
 */
#include "e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace kalbex::e2e {

using namespace std::chrono_literals;

bool similar(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16}) {
        // Signed, so that either colour may be the brighter one. With tolerance 3, 0xFC454D
        // matches 0xFA454D (red differs by 2) but not 0xF8454D (by 4). Bits above the low 24 are
        // ignored.
        int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) {
            return false;
        }
    }
    return true;
}

test::CommandResult tool(const QString& program, const QStringList& arguments) {
    return test::runCommand(program, arguments);
}

void xdotool(const QStringList& arguments) {
    auto result = tool(QStringLiteral("xdotool"), arguments);
    EXPECT_EQ(result.exitCode, 0) << "xdotool " << arguments.join(' ').toStdString();
}

std::string clipboardText() {
    // Asked as UTF-8 only: a fallback to STRING would read the owner's Latin-1 form of " × ".
    auto result = tool(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "UTF8_STRING", "-o"});
    // A failed read counts as empty, which waitForClipboardChange takes as "not yet".
    return result.exitCode == 0 ? result.output : std::string();
}

std::string waitForClipboardChange(const std::string& previous) {
    std::string text;
    test::waitUntil(
        [&] {
            text = clipboardText();
            return !text.empty() && text != previous;
        },
        20s);
    // After a timeout this is the last text read, possibly empty or still `previous`. Copying the
    // same text again is no change and runs into the timeout.
    return text;
}

QImage screenshot() {
    // The folder goes away on return, so the image is loaded into memory before that.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("screen.png"));
    auto result = tool(QStringLiteral("import"), {"-window", "root", path});
    EXPECT_EQ(result.exitCode, 0) << "import failed";
    QImage image(path);
    EXPECT_FALSE(image.isNull()) << "no screenshot";
    return image.convertToFormat(QImage::Format_RGB32);
}

Kalbex::Kalbex(std::optional<PreferenceValues> preferences, QString scaleFactors) {
    if (preferences) {
        QDir(config_.path()).mkpath(QStringLiteral("kalbex"));
        // Leaving this block closes the file, so the preferences are on disk before the program
        // starts.
        QFile file(config_.filePath(QStringLiteral("kalbex/preferences.json")));
        auto bytes = encodePreferences(*preferences);
        EXPECT_TRUE(bytes && file.open(QIODevice::WriteOnly));
        file.write(bytes->data(), qint64(bytes->size()));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (!scaleFactors.isEmpty()) {
        environment.insert(QStringLiteral("QT_SCREEN_SCALE_FACTORS"), scaleFactors);
    }
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral(KALBEX_PROGRAM), {});
    EXPECT_TRUE(process_.waitForStarted()) << "kalbex did not start";
}

Kalbex::~Kalbex() {
    if (running()) {
        process_.terminate();
        if (!test::waitUntil([&] { return process_.state() == QProcess::NotRunning; }, 20s)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    // Reading drains the buffer, so only output that output() or waitForEnd() has not already
    // taken is printed.
    std::string rest = process_.readAll().toStdString();
    if (!rest.empty()) {
        std::printf("--- kalbex output\n%s\n", rest.c_str());
    }
}

bool Kalbex::waitUntilReady() {
    return test::waitUntil(
        [&] {
            // Uses tool() rather than xdotool(), because a search without a match is expected
            // while waiting and must not fail the test.
            return running() &&
                   tool(QStringLiteral("xdotool"), {"search", "--class", "kalbex"}).exitCode == 0;
        },
        60s);
}

QString Kalbex::output() {
    // Each call answers only what arrived since the last read.
    return QString::fromUtf8(process_.readAll());
}

Ending Kalbex::quit() {
    process_.terminate();
    return waitForEnd();
}

Ending Kalbex::waitForEnd(std::chrono::milliseconds timeout) {
    Ending ending;
    // waitForFinished() answers false for a program that has already ended, which a fast quit does
    // while the test still clicks.
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(int(timeout.count()))) {
        process_.kill();
        process_.waitForFinished();
        ending.crashed = true;
    }
    ending.crashed = ending.crashed || process_.exitStatus() == QProcess::CrashExit;
    ending.exitCode = process_.exitCode();
    ending.output = process_.readAll().toStdString();
    return ending;
}

SampleScreen::SampleScreen(test::TestDesktop& d) : desktop(d) {
    window = desktop.createWindow(SampleScreen::area, background);
    // Children are placed relative to their parent: the rectangle at (300, 250) goes to (200, 150)
    // inside the window at (100, 100).
    const QRect r = rectangle.translated(-SampleScreen::area.topLeft());
    desktop.createChild(window, r, blue);
    desktop.createChild(window, {lineColumn - SampleScreen::area.x(), 0, 1, SampleScreen::area.height()},
                        ink);
    desktop.createChild(window, {0, lineRow - SampleScreen::area.y(), SampleScreen::area.width(), 1}, ink);
    // Tests measure what is on screen, so wait until the shapes are really painted.
    EXPECT_TRUE(waitForPixel(desktop, rectangle.x() + 1, rectangle.y() + 1, blue));
    EXPECT_TRUE(waitForPixel(desktop, lineColumn, SampleScreen::area.y() + 10, ink));
}

SampleScreen::~SampleScreen() {
    // The X server destroys the children along with their parent.
    desktop.destroyWindow(window);
}

namespace {

// A window's rectangle on the screen as xwininfo tells it.
std::optional<QRect> windowRect(const QString& id) {
    const QString text = QString::fromStdString(tool(QStringLiteral("xwininfo"), {"-id", id}).output);
    auto number = [&](const char* label) {
        auto match =
            QRegularExpression(QString::fromUtf8(label) + QStringLiteral(":\\s+(-?\\d+)")).match(text);
        return match.hasMatch() ? std::optional(match.captured(1).toInt()) : std::nullopt;
    };
    auto x = number("Absolute upper-left X"), y = number("Absolute upper-left Y");
    auto width = number("Width"), height = number("Height");
    // Zero is a valid coordinate; only a missing line, as for a window that has gone since the
    // search, gives no rectangle.
    if (!x || !y || !width || !height) {
        return std::nullopt;
    }
    return QRect(*x, *y, *width, *height);
}

QStringList visibleWindows(const QStringList& search) {
    auto ids = tool(QStringLiteral("xdotool"), QStringList{"search", "--onlyvisible"} + search);
    return QString::fromStdString(ids.output).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

std::optional<QPoint> trayIcon() {
    for (const QString& id : visibleWindows({"--class", "kalbex"})) {
        auto rect = windowRect(id);
        // Size tells the icon from kalbex's larger windows.
        if (rect && rect->width() > 0 && rect->width() <= 32 && rect->height() > 0 && rect->height() <= 32) {
            return QPoint(rect->x() + rect->width() / 2, rect->y() + rect->height() / 2);
        }
    }
    return std::nullopt;
}

std::optional<QPoint> settledTrayIcon() {
    std::optional<QPoint> last;
    int same = 0;
    const bool settled = test::waitUntil([&] {
        std::optional<QPoint> now = trayIcon();
        // Equal reads count 0, 1, 2, so the third settles it; a move or an absent icon starts
        // again at 0.
        same = now && now == last ? same + 1 : 0;
        last = now;
        if (same < 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        return same >= 2;
    });
    return settled ? last : std::nullopt;
}

std::optional<QRect> settingsPopup() {
    for (const QString& id : visibleWindows({"--name", "^Kalbex$"})) {
        // The anchored name leaves out the "Kalbex overlay" windows, and the width leaves out
        // anything as small as the icon.
        if (auto rect = windowRect(id); rect && rect->width() > 32) {
            return rect;
        }
    }
    return std::nullopt;
}

void movePointer(int x, int y) {
    xdotool({"mousemove", QString::number(x), QString::number(y)});
}

bool startPass(test::TestDesktop& desktop, int x, int y) {
    movePointer(x, y);
    xdotool({"key", "shift+ctrl+d"});
    // Looks 5 pixels right of the pointer, on the cross's horizontal arm. A cross left from an
    // earlier pass would satisfy this at once, so wait for it to vanish first.
    return waitForPixel(desktop, x + 5, y, measurementColor);
}

bool waitForPixel(test::TestDesktop& desktop, int x, int y, std::uint32_t rgb, bool has,
                  std::chrono::milliseconds timeout) {
    return test::waitUntil([&] { return similar(desktop.screenPixel(x, y), rgb) == has; }, timeout);
}

}  // namespace kalbex::e2e
