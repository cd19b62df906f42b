// Also runs with the first monitor at 2x and without a compositor (markers for the build:
// KALBEX_RUN_SCALED, KALBEX_RUN_WITHOUT_COMPOSITOR).

#include "platform/x11/X11LiveCapture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <chrono>
#include <optional>

#include "platform/qt/QtMainQueue.h"
#include "platform/x11/X11Capture.h"
#include "platform/x11/X11Displays.h"
#include "platform/x11/support/TestDesktop.h"
#include "support/Printers.h"

namespace kalbex {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

constexpr std::uint32_t red = 0xFF0000;
constexpr std::uint32_t green = 0x00FF00;
constexpr std::uint32_t blue = 0x0000FF;
constexpr std::uint32_t magenta = 0xFF00FF;

std::uint32_t rgb(const PixelBuffer& image, int x, int y) {
    const std::uint8_t* p = image.pixel(x, y);
    return (p[0] << 16) | (p[1] << 8) | p[2];
}

// Runs the event loop for a while, so that frames that should not come have the time to.
void settle(std::chrono::milliseconds time) {
    waitUntil([] { return false; }, time);
}

class X11LiveCaptureTest : public testing::Test {
  protected:
    struct Frame {
        qint64 at = 0;  // ms since the test began
        CapturedDisplay captured;
    };

    void SetUp() override {
        clock.start();
        ASSERT_EQ(displays.displays().size(), 2u);
    }

    void TearDown() override { live.stop(); }

    void start() {
        std::optional<std::optional<Failure>> outcome;
        live.start(
            displays.displays(),
            [this](CapturedDisplay c) {
                frames.push_back({clock.elapsed(), std::move(c)});
            },
            [this](Failure f) { failures.push_back(f); }, [&](std::optional<Failure> f) { outcome = f; });
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        ASSERT_FALSE(outcome->has_value()) << (*outcome)->reason;
    }

    std::vector<Frame> framesOf(std::size_t display, qint64 after = -1) const {
        std::vector<Frame> result;
        for (const Frame& f : frames) {
            if (f.captured.geometry.id == displays.displays()[display].id && f.at > after) {
                result.push_back(f);
            }
        }
        return result;
    }

    QElapsedTimer clock;
    test::TestDesktop desktop;
    QtMainQueue queue;
    X11Displays displays;
    X11LiveCapture live{queue};
    std::vector<Frame> frames;
    std::vector<Failure> failures;
};

// The window's frames: how often its pixels changed from one frame of its display to the next.
// (Early in a desktop session the tray may map a panel of its own on that display: a frame, but not
// one of this window.)
TEST_F(X11LiveCaptureTest, AChangedWindowGivesOneFrameOfItsDisplayWithTheNewPixels) {
    xcb_window_t window = desktop.createWindow(QRect(100, 100, 200, 100), red);
    ASSERT_TRUE(waitUntil([&] { return desktop.screenPixel(150, 150) == red; }));
    start();
    settle(300ms);
    auto changes = [&] {
        int count = 0;
        std::uint32_t shown = red;
        for (const Frame& f : framesOf(0)) {
            count += rgb(f.captured.image, 150, 150) != shown;
            shown = rgb(f.captured.image, 150, 150);
        }
        return count;
    };
    ASSERT_EQ(changes(), 0) << "a frame before anything changed";

    desktop.fill(window, green);
    ASSERT_TRUE(waitUntil([&] { return changes() == 1; }));
    settle(500ms);
    EXPECT_EQ(changes(), 1);
    EXPECT_TRUE(framesOf(1).empty()) << "the other display did not change";
    const CapturedDisplay frame = framesOf(0).back().captured;
    EXPECT_EQ(frame.geometry, displays.displays()[0]);
    EXPECT_EQ(frame.image.width(), 1920);
    EXPECT_EQ(frame.image.height(), 1080);
    EXPECT_EQ(rgb(frame.image, 150, 150), green);
    EXPECT_EQ(rgb(frame.image, 100, 100), green);
    EXPECT_NE(rgb(frame.image, 99, 99), green);
    EXPECT_TRUE(failures.empty());
}

TEST_F(X11LiveCaptureTest, AStaticScreenAndOurOwnRepaintingWindowsGiveNoFrame) {
    desktop.createWindow(QRect(1920 + 50, 50, 300, 100), red);
    ASSERT_TRUE(waitUntil([&] { return desktop.screenPixel(1920 + 150, 100) == red; }));
    start();
    settle(2s);
    EXPECT_TRUE(frames.empty()) << "a static screen";

    // An override-redirect window of this process over the other one, like an overlay: shown,
    // repainted in several colours, moved and hidden. (On the right display: the tray answers the
    // first window of a program with a panel of its own on the left one.)
    QWidget overlay;
    overlay.setWindowFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint |
                           Qt::WindowStaysOnTopHint);
    overlay.setAutoFillBackground(true);
    QScreen* right = QGuiApplication::screens().at(1);
    overlay.setGeometry(QRect(right->geometry().topLeft() + QPoint(60, 60), QSize(50, 25)));
    const QPoint probe = QPoint(1920, 0) + QPoint(65, 65) * right->devicePixelRatio();
    for (std::uint32_t colour : {magenta, blue, green}) {
        overlay.setPalette(QPalette(QColor(QRgb(colour))));
        overlay.show();
        overlay.repaint();
        ASSERT_TRUE(waitUntil([&] { return desktop.screenPixel(probe.x(), probe.y()) == colour; }));
    }
    overlay.move(overlay.pos() + QPoint(100, 0));
    ASSERT_TRUE(waitUntil([&] { return desktop.screenPixel(probe.x(), probe.y()) == red; }));
    overlay.hide();
    settle(500ms);
    EXPECT_TRUE(framesOf(1).empty()) << "our own window changed";
    EXPECT_TRUE(failures.empty());
}

TEST_F(X11LiveCaptureTest, AWindowMovedToTheOtherDisplayGivesAFrameWhereItLeftAndWhereItArrived) {
    xcb_window_t window = desktop.createWindow(QRect(100, 100, 200, 100), red);
    ASSERT_TRUE(waitUntil([&] { return desktop.screenPixel(150, 150) == red; }));
    start();
    desktop.move(window, QPoint(1920 + 500, 300));
    ASSERT_TRUE(waitUntil([&] { return !framesOf(0).empty() && !framesOf(1).empty(); }));
    settle(300ms);
    const PixelBuffer left = framesOf(0).back().captured.image;
    const PixelBuffer right = framesOf(1).back().captured.image;
    EXPECT_NE(rgb(left, 150, 150), red) << "left behind";
    EXPECT_EQ(rgb(right, 550, 350), red);
    EXPECT_EQ(rgb(right, 500, 300), red);
    EXPECT_NE(rgb(right, 499, 299), red);
}

// What changed between the still capture of the pass and the start of its stream is handed on at
// once; a display that did not change gets no frame.
TEST_F(X11LiveCaptureTest, AChangeBeforeTheStreamStartedGivesAFrameAtOnce) {
    xcb_window_t window = desktop.createWindow(QRect(100, 100, 200, 100), red);
    ASSERT_TRUE(waitUntil([&] { return desktop.screenPixel(150, 150) == red; }));
    X11Capture still(displays, queue);
    std::optional<Result<std::vector<CapturedDisplay>>> images;
    still.capture([&](Result<std::vector<CapturedDisplay>> r) { images = std::move(r); });
    ASSERT_TRUE(waitUntil([&] { return images.has_value(); }));
    ASSERT_TRUE(images->ok());

    desktop.fill(window, green);
    ASSERT_TRUE(waitUntil([&] { return desktop.screenPixel(150, 150) == green; }));
    live.setStillImages(*images->value);
    start();
    settle(300ms);
    ASSERT_EQ(framesOf(0).size(), 1u);
    EXPECT_EQ(rgb(framesOf(0)[0].captured.image, 150, 150), green);
    EXPECT_TRUE(framesOf(1).empty());
}

// Programs draw into windows inside their top-level ones (and window managers put them in frames):
// that counts as a change of the top-level window.
TEST_F(X11LiveCaptureTest, AWindowDrawnInsideAnotherGivesAFrame) {
    xcb_window_t window = desktop.createWindow(QRect(100, 100, 200, 100), red);
    ASSERT_TRUE(waitUntil([&] { return desktop.screenPixel(150, 150) == red; }));
    start();
    desktop.createChild(window, QRect(20, 20, 40, 20), blue);
    ASSERT_TRUE(waitUntil([&] {
        auto f = framesOf(0);
        return !f.empty() && rgb(f.back().captured.image, 130, 130) == blue;
    }));
    EXPECT_EQ(rgb(framesOf(0).back().captured.image, 150, 150), red);
}

// 100 colour changes within a second: at most 30 frames of the display in that second, and the last
// frame shows the last colour.
TEST_F(X11LiveCaptureTest, AHundredChangesInASecondGiveAtMostThirtyFramesAndTheLastColour) {
    xcb_window_t window = desktop.createWindow(QRect(100, 100, 200, 100), red);
    ASSERT_TRUE(waitUntil([&] { return desktop.screenPixel(150, 150) == red; }));
    start();
    const std::uint32_t colours[] = {red, green, blue};
    const qint64 begin = clock.elapsed();
    for (int i = 1; i <= 100; ++i) {
        desktop.fill(window, colours[i % 3]);
        // The event loop runs while the changes go on, as the program's does.
        waitUntil([&] { return clock.elapsed() >= begin + i * 10; }, 20ms);
    }
    const std::uint32_t last = colours[100 % 3];
    ASSERT_TRUE(waitUntil([&] {
        auto f = framesOf(0);
        return !f.empty() && rgb(f.back().captured.image, 150, 150) == last;
    }));
    settle(200ms);
    std::size_t inTheSecond = 0;
    for (const Frame& f : framesOf(0)) {
        inTheSecond += f.at < begin + 1000;
    }
    EXPECT_LE(inTheSecond, 30u);
    EXPECT_GE(inTheSecond, 5u) << "frames while the changes went on, not only after them";
    EXPECT_TRUE(framesOf(1).empty());
}

// After stop() no frame and no failure arrives, even for changes already seen; a new start follows
// the screen again.
TEST_F(X11LiveCaptureTest, NothingArrivesAfterStopAndANewStartFollowsAgain) {
    xcb_window_t window = desktop.createWindow(QRect(100, 100, 200, 100), red);
    ASSERT_TRUE(waitUntil([&] { return desktop.screenPixel(150, 150) == red; }));
    start();
    desktop.fill(window, green);
    live.stop();
    settle(500ms);
    EXPECT_TRUE(frames.empty());

    start();
    desktop.fill(window, blue);
    ASSERT_TRUE(waitUntil([&] { return !framesOf(0).empty(); }));
    EXPECT_EQ(rgb(framesOf(0).back().captured.image, 150, 150), blue);
    EXPECT_TRUE(failures.empty());
}

}  // namespace
}  // namespace kalbex
