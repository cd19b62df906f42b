// Also runs with the first monitor at 2x, without a compositor and on a server without MIT-SHM
// (markers for the build: KALBEX_RUN_SCALED, KALBEX_RUN_WITHOUT_COMPOSITOR, KALBEX_RUN_WITHOUT_SHM).

#include "platform/x11/X11Capture.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <optional>

#include "platform/qt/QtMainQueue.h"
#include "platform/x11/X11Displays.h"
#include "platform/x11/support/TestDesktop.h"
#include "support/Printers.h"

namespace kalbex {
namespace {

using test::runCommand;
using test::waitUntil;

constexpr std::uint32_t red = 0xFF0000;
constexpr std::uint32_t green = 0x00FF00;
constexpr std::uint32_t blue = 0x0000FF;
constexpr std::uint32_t white = 0xFFFFFF;
constexpr std::uint32_t yellow = 0xFFFF00;
constexpr std::uint32_t magenta = 0xFF00FF;

std::uint32_t rgb(const PixelBuffer& image, int x, int y) {
    const std::uint8_t* p = image.pixel(x, y);
    return (p[0] << 16) | (p[1] << 8) | p[2];
}

class X11CaptureTest : public testing::Test {
  protected:
    Result<std::vector<CapturedDisplay>> captureNow() {
        std::optional<Result<std::vector<CapturedDisplay>>> result;
        capture.capture([&](Result<std::vector<CapturedDisplay>> r) { result = std::move(r); });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(Result<std::vector<CapturedDisplay>>::failed("no answer"));
    }

    // Pixel (x, y) of display `index` in a fresh capture, 0x01000000 when the capture failed.
    std::uint32_t capturedPixel(std::size_t index, int x, int y) {
        auto result = captureNow();
        if (!result.ok() || result.value->size() <= index) {
            return 0x1000000;
        }
        return rgb((*result.value)[index].image, x, y);
    }

    // Paints known colours on both monitors (physical positions) and waits until they show.
    void paintTestPattern() {
        xcb_window_t left = desktop.createWindow(QRect(100, 100, 200, 100), red);
        desktop.createChild(left, QRect(100, 0, 100, 50), green);
        desktop.createChild(left, QRect(0, 50, 100, 50), blue);
        desktop.createWindow(QRect(1920 + 300, 200, 120, 80), white);
        desktop.createWindow(QRect(1920 + 1800, 1000, 120, 80), yellow);  // cut by the monitor's edge
        ASSERT_TRUE(waitUntil([&] {
            return desktop.screenPixel(150, 120) == red && desktop.screenPixel(250, 120) == green &&
                   desktop.screenPixel(150, 175) == blue && desktop.screenPixel(2230, 210) == white &&
                   desktop.screenPixel(3839, 1079) == yellow;
        }));
    }

    test::TestDesktop desktop;
    QtMainQueue queue;
    X11Displays displays;
    X11Capture capture{displays, queue};
};

TEST_F(X11CaptureTest, ImagesHoldTheScreenOfEachDisplayAtItsPhysicalPixels) {
    paintTestPattern();
    auto result = captureNow();
    ASSERT_TRUE(result.ok()) << result.failure->reason;
    std::vector<DisplayGeometry> expected = displays.displays();
    ASSERT_EQ(result.value->size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const CapturedDisplay& c = (*result.value)[i];
        EXPECT_EQ(c.geometry.id, expected[i].id);
        EXPECT_EQ(c.geometry.frame, expected[i].frame);
        EXPECT_EQ(c.image.width(), 1920);
        EXPECT_EQ(c.image.height(), 1080);
        EXPECT_EQ(c.geometry.pixelWidth, 1920);
        EXPECT_EQ(c.geometry.pixelHeight, 1080);
        EXPECT_FALSE(c.image.blueFirst());
        EXPECT_EQ(c.image.bytes().size(), 1920u * 1080 * 4);
    }
    // The primary frame is the first screen's logical size: 1920x1080 at 1x, 960x540 at 2x.
    double scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    EXPECT_EQ((*result.value)[0].geometry.frame.width, 1920 / scale);

    const PixelBuffer& left = (*result.value)[0].image;
    const PixelBuffer& right = (*result.value)[1].image;
    EXPECT_EQ(rgb(left, 100, 100), red);
    EXPECT_EQ(rgb(left, 199, 149), red);
    EXPECT_EQ(rgb(left, 200, 100), green);
    EXPECT_EQ(rgb(left, 299, 149), green);
    EXPECT_EQ(rgb(left, 100, 150), blue);
    EXPECT_EQ(rgb(left, 200, 150), red);
    EXPECT_NE(rgb(left, 99, 100), red);
    EXPECT_NE(rgb(left, 300, 100), green);
    EXPECT_EQ(left.pixel(150, 120)[3], 255);
    EXPECT_EQ(rgb(right, 300, 200), white);
    EXPECT_EQ(rgb(right, 419, 279), white);
    EXPECT_NE(rgb(right, 420, 280), white);
    EXPECT_EQ(rgb(right, 1919, 1079), yellow);
}

TEST_F(X11CaptureTest, OurWindowsAreNeverInTheImages) {
    paintTestPattern();
    double scale = QGuiApplication::primaryScreen()->devicePixelRatio();

    // An override-redirect window of this process over the red area, like an overlay.
    QWidget overlay;
    overlay.setWindowFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint |
                           Qt::WindowStaysOnTopHint);
    overlay.setAutoFillBackground(true);
    overlay.setPalette(QPalette(QColor(0xFF, 0x00, 0xFF)));
    overlay.setGeometry(QRect(QPoint(110, 110) / scale, QSize(60, 30) / scale));
    overlay.show();
    ASSERT_TRUE(waitUntil([&] { return desktop.screenPixel(120, 120) == magenta; }));
    EXPECT_EQ(capturedPixel(0, 120, 120), red);
    EXPECT_EQ(capturedPixel(0, 250, 120), green);

    // Declared to show nothing, it is taken at its word: the screen is read as it is.
    capture.setBlankOwnWindow(std::uint32_t(overlay.winId()), true);
    EXPECT_EQ(capturedPixel(0, 120, 120), magenta);
    capture.setBlankOwnWindow(std::uint32_t(overlay.winId()), false);
    EXPECT_EQ(capturedPixel(0, 120, 120), red);

    // A window of another client that the program declares as its own.
    xcb_window_t declared = desktop.createWindow(QRect(1920 + 310, 210, 40, 40), magenta);
    ASSERT_TRUE(waitUntil([&] { return desktop.screenPixel(2240, 220) == magenta; }));
    EXPECT_EQ(capturedPixel(1, 320, 20 + 200), magenta);
    capture.addOwnWindow(declared);
    EXPECT_EQ(capturedPixel(1, 320, 220), white);
    capture.removeOwnWindow(declared);
    EXPECT_EQ(capturedPixel(1, 320, 220), magenta);

    // Once our window is gone the root is read again and shows everything else.
    overlay.hide();
    ASSERT_TRUE(waitUntil([&] { return desktop.screenPixel(120, 120) == red; }));
    EXPECT_EQ(capturedPixel(0, 120, 120), red);
}

TEST_F(X11CaptureTest, AManagedWindowOfOursIsLeftOutWithItsFrame) {
    double scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    // An empty stretch of the left monitor; openbox frames the window and adds its title bar.
    QWidget panel;
    panel.setAutoFillBackground(true);
    panel.setPalette(QPalette(QColor(0xFF, 0x00, 0xFF)));
    panel.setGeometry(QRect(QPoint(600, 400) / scale, QSize(80, 60) / scale));
    panel.show();
    QPoint center;
    QPoint top;
    ASSERT_TRUE(waitUntil([&] {
        center = panel.mapToGlobal(panel.rect().center()) * scale;
        top = panel.mapToGlobal(QPoint(panel.width() / 2, 0)) * scale;
        return desktop.screenPixel(center.x(), center.y()) == magenta;
    }));
    std::uint32_t empty = desktop.screenPixel(1000, 900);
    bool decorated = desktop.screenPixel(top.x(), top.y() - 4) != empty;

    auto result = captureNow();
    ASSERT_TRUE(result.ok());
    const PixelBuffer& image = (*result.value)[0].image;
    EXPECT_EQ(rgb(image, center.x(), center.y()), empty);
    if (decorated) {
        EXPECT_EQ(rgb(image, top.x(), top.y() - 4), empty);
    }
}

TEST_F(X11CaptureTest, AWindowOfOursEmbeddedInAnotherProgramsLeavesThatOneInTheImages) {
    // Like our tray icon inside a panel: the panel is another client's, the icon ours but unmanaged.
    xcb_window_t panel = desktop.createWindow(QRect(700, 500, 60, 30), yellow);
    xcb_window_t icon = desktop.createChild(panel, QRect(5, 5, 20, 20), magenta);
    const auto pid = static_cast<std::uint32_t>(getpid());
    xcb_connection_t* c = desktop.connection();
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, icon, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
    std::free(atom);
    xcb_flush(c);
    ASSERT_TRUE(waitUntil([&] { return desktop.screenPixel(750, 520) == yellow; }));
    EXPECT_EQ(capturedPixel(0, 750, 520), yellow);
}

// The preparation reads the screen once and converts it on the worker, where captures convert too:
// neither a capture while it runs nor one after it shows anything but the screen of its own moment.
TEST_F(X11CaptureTest, CapturesDuringAndAfterAPreparationShowTheScreenAsItIsThen) {
    paintTestPattern();
    capture.prepare();
    auto during = captureNow();
    ASSERT_TRUE(during.ok()) << during.failure->reason;
    ASSERT_EQ(during.value->size(), 2u);
    EXPECT_EQ(rgb((*during.value)[0].image, 150, 120), red);
    EXPECT_EQ(rgb((*during.value)[1].image, 1919, 1079), yellow);

    desktop.createWindow(QRect(140, 110, 20, 20), magenta);
    ASSERT_TRUE(waitUntil([&] { return desktop.screenPixel(150, 120) == magenta; }));
    capture.prepare();
    EXPECT_EQ(capturedPixel(0, 150, 120), magenta);
    EXPECT_EQ(capturedPixel(0, 250, 120), green);
}

// Preparing for displays that changed fits the memory to them: captures that follow have the sizes
// of the displays then, on a screen that shrank and on one that grew back. (Near the end: it leaves
// the desktop as it found it, but changes it meanwhile.)
TEST_F(X11CaptureTest, APreparationFollowsTheDisplaysAsTheyChange) {
    paintTestPattern();
    capture.prepare();
    ASSERT_TRUE(captureNow().ok());

    ASSERT_EQ(runCommand("xrandr", {"--delmonitor", "right"}).exitCode, 0);
    runCommand("xrandr", {"--fb", "1920x1080"});  // complains about the output, shrinks all the same
    ASSERT_TRUE(waitUntil([&] { return displays.displays().size() == 1; }));
    capture.prepare();
    auto shrunk = captureNow();
    ASSERT_TRUE(shrunk.ok()) << shrunk.failure->reason;
    ASSERT_EQ(shrunk.value->size(), 1u);
    EXPECT_EQ((*shrunk.value)[0].image.bytes().size(), 1920u * 1080 * 4);
    EXPECT_EQ(rgb((*shrunk.value)[0].image, 150, 120), red);

    ASSERT_EQ(runCommand("xrandr", {"--fb", "3840x1080"}).exitCode, 0);
    ASSERT_EQ(runCommand("xrandr", {"--setmonitor", "right", "1920/508x1080/286+1920+0", "none"}).exitCode,
              0);
    ASSERT_TRUE(waitUntil([&] { return displays.displays().size() == 2; }));
    desktop.createWindow(QRect(1920 + 1800, 1000, 120, 80), yellow);
    ASSERT_TRUE(waitUntil([&] { return desktop.screenPixel(3839, 1079) == yellow; }));
    capture.prepare();
    auto grown = captureNow();
    ASSERT_TRUE(grown.ok()) << grown.failure->reason;
    ASSERT_EQ(grown.value->size(), 2u);
    for (const CapturedDisplay& c : *grown.value) {
        EXPECT_EQ(c.image.bytes().size(), 1920u * 1080 * 4);
    }
    EXPECT_EQ(rgb((*grown.value)[1].image, 1919, 1079), yellow);
}

// A monitor plugged in while a window of ours is up grows the X screen: the rebuilt screen grows
// with it. (Last here: it leaves the desktop as it found it, but changes it meanwhile.)
TEST_F(X11CaptureTest, TheScreenRebuiltWithoutOurWindowsFollowsAScreenThatGrew) {
    double scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    QWidget overlay;
    overlay.setWindowFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    overlay.setGeometry(QRect(QPoint(10, 10) / scale, QSize(40, 40) / scale));
    overlay.show();
    ASSERT_TRUE(waitUntil([&] { return overlay.isVisible() && desktop.screenPixel(20, 20) != 0; }));

    ASSERT_EQ(runCommand("xrandr", {"--delmonitor", "right"}).exitCode, 0);
    runCommand("xrandr", {"--fb", "1920x1080"});  // complains about the output, shrinks all the same
    ASSERT_TRUE(waitUntil([&] { return displays.displays().size() == 1; }));
    auto before = captureNow();
    ASSERT_TRUE(before.ok()) << before.failure->reason;

    ASSERT_EQ(runCommand("xrandr", {"--fb", "3840x1080"}).exitCode, 0);
    ASSERT_EQ(runCommand("xrandr", {"--setmonitor", "right", "1920/508x1080/286+1920+0", "none"}).exitCode,
              0);
    ASSERT_TRUE(waitUntil([&] { return displays.displays().size() == 2; }));
    desktop.createWindow(QRect(1920 + 1800, 1000, 120, 80), yellow);
    ASSERT_TRUE(waitUntil([&] { return desktop.screenPixel(3839, 1079) == yellow; }));
    auto after = captureNow();
    ASSERT_TRUE(after.ok()) << after.failure->reason;
    ASSERT_EQ(after.value->size(), 2u);
    EXPECT_EQ(rgb((*after.value)[1].image, 1919, 1079), yellow);
}

}  // namespace
}  // namespace kalbex
