#pragma once

// The real kalbex program on the test desktop, driven the way a user drives it: keys and pointer
// through xdotool, the clipboard through xclip, screenshots through ImageMagick's import.

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/x11/support/TestDesktop.h"
#include "preferences/PreferenceValues.h"

namespace kalbex::e2e {

// Preferences of a user past the first launch, measuring in `units`.
inline PreferenceValues seasoned(PixelUnits units = PixelUnits::logical) {
    PreferenceValues values;
    values.units = units;
    values.onboardingComplete = true;
    return values;
}

// The measurement colour of the default preferences as painted (0xRRGGBB).
inline constexpr std::uint32_t measurementColor = 0xFC454D;

// Whether two colours differ by at most `tolerance` in every channel.
bool similar(std::uint32_t a, std::uint32_t b, int tolerance = 3);

// Runs a desktop tool to its end and answers its exit code and output.
test::CommandResult tool(const QString& program, const QStringList& arguments);
void xdotool(const QStringList& arguments);

// The text on the clipboard, empty when nobody owns it.
std::string clipboardText();
// Waits until the clipboard holds some text other than `previous`, and answers it.
std::string waitForClipboardChange(const std::string& previous = {});

// The whole X screen as import writes it.
QImage screenshot();

// How a kalbex process ended.
struct Ending {
    bool crashed = false;  // ended by a signal
    int exitCode = -1;
    std::string output;  // standard output and error
};

// One kalbex process with a configuration folder of its own.
class Kalbex {
  public:
    // With `preferences` the configuration folder holds them before the start; otherwise it is a
    // first launch. `scaleFactors` sets QT_SCREEN_SCALE_FACTORS (e.g. "left=2").
    explicit Kalbex(std::optional<PreferenceValues> preferences = std::nullopt, QString scaleFactors = {});
    ~Kalbex();

    // Waits until the tray icon is up, which comes after the shortcut and the controller.
    bool waitUntilReady();
    bool running() const { return process_.state() == QProcess::Running; }
    qint64 pid() const { return process_.processId(); }
    QString output();
    // Sends SIGTERM and waits for the end (a kill after 20 s counts as a crash).
    Ending quit();
    // Waits for the program to end by itself (a kill after `timeout` counts as a crash).
    Ending waitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Where this process keeps its preferences.
    QString preferencesFile() const { return config_.filePath(QStringLiteral("kalbex/preferences.json")); }

  private:
    QTemporaryDir config_;
    QProcess process_;
};

// A flat sample screen: a light window with a one-pixel vertical line, a one-pixel horizontal line
// and a blue rectangle, all at known physical positions (override-redirect, so exactly there).
struct SampleScreen {
    static constexpr QRect area{100, 100, 800, 600};
    static constexpr int lineColumn = 600;                // the vertical line, absolute
    static constexpr int lineRow = 550;                   // the horizontal line, absolute
    static constexpr QRect rectangle{300, 250, 120, 40};  // absolute
    static constexpr std::uint32_t background = 0xE8E8E8;
    static constexpr std::uint32_t ink = 0x222222;
    static constexpr std::uint32_t blue = 0x3366CC;

    explicit SampleScreen(test::TestDesktop& desktop);
    ~SampleScreen();

    test::TestDesktop& desktop;
    xcb_window_t window = 0;
};

// The centre of kalbex's icon in the tray, absent before it is there.
std::optional<QPoint> trayIcon();
// The icon's centre once the tray has embedded it: the same place on three reads in a row (a busy
// machine shows the icon elsewhere for a moment first). Absent when it never settles.
std::optional<QPoint> settledTrayIcon();
// Where the settings popup is on the screen, absent while it is not shown.
std::optional<QRect> settingsPopup();

// Moves the pointer to a physical position.
void movePointer(int x, int y);

// Starts a pass with the hot key and waits until it measures at the pointer (the cursor cross is
// drawn at (x, y), which is painted only after the keyboard was grabbed).
bool startPass(test::TestDesktop& desktop, int x, int y);

// Waits until the screen pixel (x, y) has (or, with `has` false, no longer has) the colour.
bool waitForPixel(test::TestDesktop& desktop, int x, int y, std::uint32_t rgb, bool has = true,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace kalbex::e2e
