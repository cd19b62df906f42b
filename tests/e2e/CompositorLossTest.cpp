// The compositing manager going away (a crash, a restart, switched off): the screen must never turn
// black behind Kalbex's translucent overlays, and a running pass stays usable.

#include <gtest/gtest.h>

#include <QProcess>

#include "e2e/E2eSupport.h"

namespace kalbex::e2e {
namespace {

using R = SampleScreen;

// The compositor of the test desktop, ended as a crash would end it and started again on demand.
class Compositor {
  public:
    explicit Compositor(test::TestDesktop& desktop)
        : desktop_(desktop), selection_(desktop.atom("_NET_WM_CM_S0")) {
        if (!running()) {
            start();
        }
    }
    ~Compositor() {
        if (own_.state() != QProcess::NotRunning) {
            own_.terminate();
            own_.waitForFinished(10000);
        }
    }

    bool running() const { return owner() != XCB_NONE; }

    void start() {
        own_.start(QStringLiteral("picom"), {"--config", "/dev/null", "--backend", "xrender"});
        EXPECT_TRUE(test::waitUntil([&] { return running(); }));
    }

    // Its connection cut by the server: what a crash looks like to every other client.
    void kill() {
        xcb_kill_client(desktop_.connection(), owner());
        xcb_flush(desktop_.connection());
        EXPECT_TRUE(test::waitUntil([&] { return !running(); }));
    }

  private:
    xcb_window_t owner() const {
        auto* reply = xcb_get_selection_owner_reply(
            desktop_.connection(), xcb_get_selection_owner(desktop_.connection(), selection_), nullptr);
        const xcb_window_t window = reply ? reply->owner : XCB_NONE;
        free(reply);
        return window;
    }

    test::TestDesktop& desktop_;
    xcb_atom_t selection_;
    QProcess own_;
};

TEST(CompositorLoss, AfterAPassTheOverlaysNeverBlackOutTheScreen) {
    test::TestDesktop desktop;
    Compositor compositor(desktop);
    SampleScreen screen(desktop);
    Kalbex kalbex(seasoned());
    ASSERT_TRUE(kalbex.waitUntilReady());
    ASSERT_TRUE(startPass(desktop, R::rectangle.x() + 100, R::rectangle.y() + 20));
    xdotool({"key", "Escape"});
    ASSERT_TRUE(
        waitForPixel(desktop, R::rectangle.x() + 105, R::rectangle.y() + 20, measurementColor, false));

    compositor.kill();
    // What is on screen stays visible: the sample's background, its rectangle, its line.
    EXPECT_TRUE(waitForPixel(desktop, R::area.x() + 10, R::area.y() + 10, R::background));
    EXPECT_TRUE(waitForPixel(desktop, R::rectangle.x() + 5, R::rectangle.y() + 5, R::blue));

    // A compositor again: passes look as before.
    compositor.start();
    ASSERT_TRUE(startPass(desktop, R::rectangle.x() + 100, R::rectangle.y() + 20));
    // The fresh compositor may show the overlay's cross before it has painted the rest of the screen.
    EXPECT_TRUE(waitForPixel(desktop, R::area.x() + 10, R::area.y() + 10, R::background));
    EXPECT_TRUE(kalbex.running());
}

TEST(CompositorLoss, DuringAPassTheCaptureShowsAndMeasuringGoesOn) {
    test::TestDesktop desktop;
    Compositor compositor(desktop);
    SampleScreen screen(desktop);
    Kalbex kalbex(seasoned());
    ASSERT_TRUE(kalbex.waitUntilReady());
    const int y = R::rectangle.y() + 20;
    ASSERT_TRUE(startPass(desktop, R::rectangle.x() + 100, y));

    compositor.kill();
    EXPECT_TRUE(waitForPixel(desktop, R::area.x() + 10, R::area.y() + 10, R::background));
    EXPECT_TRUE(waitForPixel(desktop, R::rectangle.x() + 2, y, measurementColor));
    xdotool({"key", "ctrl+c"});
    EXPECT_EQ(waitForClipboardChange(), "120 × 40 pt");
    xdotool({"key", "Escape"});
    EXPECT_TRUE(waitForPixel(desktop, R::rectangle.x() + 2, y, R::blue));
    EXPECT_TRUE(kalbex.running());
}

}  // namespace
}  // namespace kalbex::e2e
