// During a pass the screen goes on changing under the transparent overlays: measurements follow what
// is on screen now, not what was there when the pass began.

#include <gtest/gtest.h>

#include "e2e/E2eSupport.h"

namespace kalbex::e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t green = 0x11AA11;
constexpr std::uint32_t white = 0xFFFFFF;

// Copies once the measurement drawn on the screen shows the change: copies asked for while Qt's
// clipboard waits on the X server would hold back the program's other work.
std::string copyOnce(const std::string& previous = {}) {
    xdotool({"key", "ctrl+c"});
    return waitForClipboardChange(previous);
}

TEST(LiveCapture, AWindowMovedDuringAPassIsMeasuredWhereItIsNow) {
    test::TestDesktop desktop;
    SampleScreen screen(desktop);
    Kalbex kalbex(seasoned());
    ASSERT_TRUE(kalbex.waitUntilReady());
    const QPoint pointer(680, 330);

    // What a pass measures at the pointer once the box stands right of it.
    xcb_window_t box = desktop.createWindow({700, 300, 100, 60}, green);
    ASSERT_TRUE(waitForPixel(desktop, 750, 330, green));
    ASSERT_TRUE(startPass(desktop, pointer.x(), pointer.y()));
    const std::string beside = copyOnce();
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitForPixel(desktop, pointer.x() + 5, pointer.y(), measurementColor, false));

    // The box under the pointer when the pass begins, then moved away during it.
    desktop.move(box, {640, 300});
    ASSERT_TRUE(waitForPixel(desktop, 645, 330, green));
    ASSERT_TRUE(startPass(desktop, pointer.x(), pointer.y()));
    const std::string under = copyOnce(beside);
    EXPECT_EQ(under, "100 × 60 pt");
    ASSERT_NE(under, beside);
    xdotool({"windowmove", QString::number(box), "700", "300"});
    // The horizontal span now runs from the line to the box.
    ASSERT_TRUE(waitForPixel(desktop, 610, pointer.y(), measurementColor));
    EXPECT_EQ(copyOnce(under), beside);
}

TEST(LiveCapture, ContentChangedUnderThePointerIsMeasuredAnew) {
    test::TestDesktop desktop;
    SampleScreen screen(desktop);
    Kalbex kalbex(seasoned());
    ASSERT_TRUE(kalbex.waitUntilReady());

    xcb_window_t box = desktop.createWindow({640, 300, 100, 60}, green);
    ASSERT_TRUE(waitForPixel(desktop, 645, 330, green));
    ASSERT_TRUE(startPass(desktop, 680, 330));
    EXPECT_EQ(copyOnce(), "100 × 60 pt");
    // The program under the overlay draws a white field around the pointer.
    desktop.createChild(box, {20, 20, 40, 20}, white);
    // The horizontal span no longer reaches the box's left edge.
    ASSERT_TRUE(waitForPixel(desktop, 645, 330, measurementColor, false));
    EXPECT_EQ(copyOnce("100 × 60 pt"), "40 × 20 pt");
}

}  // namespace
}  // namespace kalbex::e2e
