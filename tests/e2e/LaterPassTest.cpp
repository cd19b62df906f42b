// Later passes: what an earlier pass left drawn is not measured, and a monitor that goes away
// during a pass leaves a pass on the remaining one.

#include <gtest/gtest.h>

#include "e2e/E2eSupport.h"

namespace kalbex::e2e {
namespace {

using R = SampleScreen;

int visibleOverlays() {
    auto result = tool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Kalbex overlay"});
    return int(QString::fromStdString(result.output).split('\n', Qt::SkipEmptyParts).size());
}

TEST(LaterPass, MeasuresThroughThePinnedOutlineOfAnEarlierPass) {
    test::TestDesktop desktop;
    SampleScreen screen(desktop);
    Kalbex kalbex(seasoned());
    ASSERT_TRUE(kalbex.waitUntilReady());
    const QRect r = R::rectangle;
    const int y = r.y() + 20;
    ASSERT_TRUE(startPass(desktop, r.x() + 100, y));
    ASSERT_TRUE(waitForPixel(desktop, r.x() + 2, y, measurementColor));
    xdotool({"key", "p", "Escape"});
    // The pinned outline covers the rectangle's first column and row on screen.
    ASSERT_TRUE(waitForPixel(desktop, r.x() + 100, y, measurementColor, false));
    ASSERT_TRUE(waitForPixel(desktop, r.x(), r.y() + 10, measurementColor));
    ASSERT_TRUE(waitForPixel(desktop, r.x() + 10, r.y(), measurementColor));

    ASSERT_TRUE(startPass(desktop, 150, 650));
    // A Ctrl-click on empty space deselects, so that copying takes the measurement under the pointer.
    xdotool({"keydown", "ctrl", "click", "1", "keyup", "ctrl", "mousemove", QString::number(r.x() + 100),
             QString::number(y)});
    ASSERT_TRUE(waitForPixel(desktop, r.x() + 2, y, measurementColor));
    xdotool({"key", "ctrl+c"});
    EXPECT_EQ(waitForClipboardChange(), "120 × 40 pt");
}

TEST(LaterPass, AMonitorRemovedDuringAPassLeavesAPassOnTheOtherOne) {
    test::TestDesktop desktop;
    SampleScreen screen(desktop);
    Kalbex kalbex(seasoned());
    ASSERT_TRUE(kalbex.waitUntilReady());
    const QRect r = R::rectangle;
    const int y = r.y() + 20;
    ASSERT_TRUE(startPass(desktop, r.x() + 100, y));
    ASSERT_TRUE(test::waitUntil([] { return visibleOverlays() == 2; }));

    ASSERT_EQ(tool(QStringLiteral("xrandr"), {"--delmonitor", "right"}).exitCode, 0);
    EXPECT_TRUE(test::waitUntil([] { return visibleOverlays() == 1; }, std::chrono::seconds(20)));
    ASSERT_TRUE(kalbex.running());

    // The new pass measures as the old one did.
    movePointer(r.x() + 90, y);
    ASSERT_TRUE(waitForPixel(desktop, r.x() + 95, y, measurementColor));
    ASSERT_TRUE(waitForPixel(desktop, r.x() + 2, y, measurementColor));
    xdotool({"key", "ctrl+c"});
    EXPECT_EQ(waitForClipboardChange(), "120 × 40 pt");
    EXPECT_TRUE(kalbex.running());
}

}  // namespace
}  // namespace kalbex::e2e
