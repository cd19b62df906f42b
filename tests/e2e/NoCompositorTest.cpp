// A desktop without a compositing manager, where transparent windows show black: the overlays
// paint the frozen screen during a pass and go away after it unless something pinned stays drawn.

#include <gtest/gtest.h>

#include "e2e/E2eSupport.h"

namespace kalbex::e2e {
namespace {

using R = SampleScreen;

TEST(NoCompositor, PassShowsTheFrozenScreenAndLeavesTheLiveOneAfterwards) {
    test::TestDesktop desktop;
    SampleScreen screen(desktop);
    PreferenceValues values;
    values.onboardingComplete = true;
    Kalbex kalbex(values);
    ASSERT_TRUE(kalbex.waitUntilReady());

    const QRect r = R::rectangle;
    const int y = r.y() + 20;
    ASSERT_TRUE(startPass(desktop, r.x() + 100, y));
    EXPECT_TRUE(similar(desktop.screenPixel(r.x() + 10, r.y() + 5), R::blue)) << "the overlay is not opaque";
    EXPECT_TRUE(similar(desktop.screenPixel(150, 650), R::background));

    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitForPixel(desktop, r.x() + 105, y, measurementColor, false));
    // Nothing pinned: the live screen shows again, changes included.
    xcb_window_t added = desktop.createWindow({150, 600, 100, 100}, 0x11AA11);
    EXPECT_TRUE(waitForPixel(desktop, 200, 650, 0x11AA11));
    desktop.destroyWindow(added);
    ASSERT_TRUE(waitForPixel(desktop, 200, 650, R::background));

    // Something pinned: the overlays stay, with the outline on the frozen screen.
    ASSERT_TRUE(startPass(desktop, r.x() + 100, y));
    ASSERT_TRUE(waitForPixel(desktop, r.x() + 2, y, measurementColor));
    xdotool({"key", "p", "Escape"});
    ASSERT_TRUE(waitForPixel(desktop, r.x() + 105, y, measurementColor, false));
    EXPECT_TRUE(waitForPixel(desktop, r.x(), r.y() + 10, measurementColor));
    EXPECT_TRUE(similar(desktop.screenPixel(150, 650), R::background));
}

}  // namespace
}  // namespace kalbex::e2e
