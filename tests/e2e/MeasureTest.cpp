// Measuring on a sample screen: the distance tool under the pointer and a dragged area, copied as text.

#include <gtest/gtest.h>

#include "e2e/E2eSupport.h"

namespace kalbex::e2e {
namespace {

using R = SampleScreen;

TEST(Measure, DistanceToolCopiesTheRectangleUnderThePointerInPoints) {
    test::TestDesktop desktop;
    SampleScreen screen(desktop);
    Kalbex kalbex;  // a first launch
    ASSERT_TRUE(kalbex.waitUntilReady());

    const int y = R::rectangle.y() + 20;
    ASSERT_TRUE(startPass(desktop, R::rectangle.x() + 100, y));
    // The horizontal span runs across the whole rectangle once detection answered.
    ASSERT_TRUE(waitForPixel(desktop, R::rectangle.x() + 2, y, measurementColor));
    xdotool({"key", "ctrl+c"});
    EXPECT_EQ(waitForClipboardChange(), "120 × 40 pt");
}

TEST(Measure, OnADoubleScaleMonitorImagePixelsAreReportedInPixels) {
    test::TestDesktop desktop;
    SampleScreen screen(desktop);
    Kalbex kalbex(seasoned(PixelUnits::backing), QStringLiteral("left=2"));
    ASSERT_TRUE(kalbex.waitUntilReady());

    const int y = R::rectangle.y() + 20;
    ASSERT_TRUE(startPass(desktop, R::rectangle.x() + 100, y));
    ASSERT_TRUE(waitForPixel(desktop, R::rectangle.x() + 2, y, measurementColor));
    xdotool({"key", "ctrl+c"});
    EXPECT_EQ(waitForClipboardChange(), "120 × 40 px");
}

TEST(Measure, AreaDraggedAroundTheRectangleShrinksToItAndCopiesItsSize) {
    test::TestDesktop desktop;
    SampleScreen screen(desktop);
    Kalbex kalbex(seasoned(PixelUnits::logical));
    ASSERT_TRUE(kalbex.waitUntilReady());

    const QRect r = R::rectangle;
    ASSERT_TRUE(startPass(desktop, r.x() - 10, r.y() - 10));
    xdotool({"key", "a"});
    xdotool({"mousedown", "1", "mousemove", QString::number(r.right() + 11), QString::number(r.bottom() + 11),
             "mouseup", "1"});
    // The new selection's outline sits on the rectangle's left edge, not where the drag began.
    ASSERT_TRUE(waitForPixel(desktop, r.x() - 1, r.y() + 20, measurementColor));
    EXPECT_TRUE(similar(desktop.screenPixel(r.x() - 10, r.y() + 20), R::background));
    xdotool({"key", "ctrl+c"});
    EXPECT_EQ(waitForClipboardChange(), "120 × 40 pt");
}

}  // namespace
}  // namespace kalbex::e2e
