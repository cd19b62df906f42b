// Without a compositing manager, what stays drawn after a pass (a pinned selection) is shown by
// overlays shaped to the drawn pixels: the rest of the desktop is live and takes the clicks.

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QWidget>

#include "e2e/E2eSupport.h"

namespace kalbex::e2e {
namespace {

using R = SampleScreen;

// A window of the test that counts the presses it receives.
class ClickTarget : public QWidget {
  public:
    ClickTarget() : QWidget(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint) {
        setAutoFillBackground(true);
        setPalette(QPalette(QColor(0x88, 0x44, 0x00)));
    }
    int presses = 0;

  protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(NoCompositorLive, AfterAPassWithAPinnedSelectionTheDesktopAroundItIsLiveAndTakesClicks) {
    test::TestDesktop desktop;
    SampleScreen screen(desktop);
    Kalbex kalbex(seasoned());
    ASSERT_TRUE(kalbex.waitUntilReady());
    ClickTarget target;  // beside the rectangle, under the overlays of the pass
    target.setGeometry(150, 250, 100, 100);
    target.show();
    ASSERT_TRUE(waitForPixel(desktop, 200, 300, 0x884400));

    const QRect r = R::rectangle;
    const int y = r.y() + 20;
    ASSERT_TRUE(startPass(desktop, r.x() + 100, y));
    ASSERT_TRUE(waitForPixel(desktop, r.x() + 2, y, measurementColor));
    // During the pass the overlays paint the captured screen, and a change under them shows there.
    desktop.fill(screen.window, 0x2255AA);
    EXPECT_TRUE(waitForPixel(desktop, 740, 630, 0x2255AA)) << "a live frame under the opaque overlay";
    desktop.fill(screen.window, R::background);
    EXPECT_TRUE(waitForPixel(desktop, 740, 630, R::background));
    xdotool({"key", "p", "Escape"});
    ASSERT_TRUE(waitForPixel(desktop, r.x() + 105, y, measurementColor, false));
    ASSERT_TRUE(waitForPixel(desktop, r.x(), r.y() + 10, measurementColor)) << "the pinned outline";

    // The desktop changes after the pass: the change shows outside the outline.
    desktop.createWindow({150, 600, 100, 60}, 0x11AA11);
    ASSERT_TRUE(waitForPixel(desktop, 200, 630, 0x11AA11));
    const QImage shot = screenshot();
    EXPECT_TRUE(similar(shot.pixel(200, 630) & 0xFFFFFF, 0x11AA11)) << "the live desktop";
    EXPECT_TRUE(similar(shot.pixel(r.x(), r.y() + 10) & 0xFFFFFF, measurementColor)) << "the outline";
    EXPECT_TRUE(similar(shot.pixel(r.x() + 10, r.y() + 10) & 0xFFFFFF, R::blue)) << "inside the outline";
    EXPECT_TRUE(similar(shot.pixel(r.right() + 30, r.y() + 10) & 0xFFFFFF, R::background));

    // A click beside the outline reaches the window below.
    movePointer(200, 300);
    xdotool({"click", "1"});
    EXPECT_TRUE(test::waitUntil([&] { return target.presses == 1; }));
}

}  // namespace
}  // namespace kalbex::e2e
