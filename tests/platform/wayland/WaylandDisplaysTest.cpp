/*
 * Checks how compositor outputs, placed from the top left with y downwards, become displays in
 * global points with y upwards from the primary's lower left corner. The table tests call
 * displaysOf directly with made-up outputs, so they need no compositor. The last test reads the
 * real desktop, then changes one output and expects the new frame, the same id and a single
 * notification.
 */
#include "platform/wayland/WaylandDisplays.h"

#include <gtest/gtest.h>

#include "platform/wayland/support/WaylandTestDesktop.h"
#include "support/Printers.h"

namespace kalbex {
namespace {

using test::swaymsg;
using test::waitUntil;

// Name and scale keep their defaults: the expected displays follow from place, logical size, mode
// and transform alone.
WaylandOutputInfo output(std::uint32_t id, int x, int y, int logicalWidth, int logicalHeight, int modeWidth,
                         int modeHeight, int transform = 0) {
    WaylandOutputInfo o;
    o.globalName = id;
    o.x = x;
    o.y = y;
    o.logicalWidth = logicalWidth;
    o.logicalHeight = logicalHeight;
    o.modeWidth = modeWidth;
    o.modeHeight = modeHeight;
    o.transform = transform;
    return o;
}

DisplayGeometry display(std::uint32_t id, Rect frame, int pixelWidth, int pixelHeight) {
    return {id, frame, pixelWidth, pixelHeight};
}

TEST(WaylandDisplaysTest, LayoutsBecomeGlobalPointsFromThePrimaryLowerLeftCorner) {
    struct Case {
        const char* layout;
        std::vector<WaylandOutputInfo> outputs;
        std::vector<DisplayGeometry> displays;
    };
    // The primary comes first and is moved to (0, 0). For the others, y is the primary's height
    // minus the distance down from its top, minus their own height. With the primary at (100, 50)
    // and 800 high, the output at (2000, 100) and 500 high gets x = 2000 - 100 = 1900 and y = 800
    // - 50 - 500 = 250.
    const Case cases[] = {
        {"side by side, the right one at 2x",
         {output(7, 0, 0, 1920, 1080, 1920, 1080), output(9, 1920, 0, 960, 540, 1920, 1080)},
         {display(7, {0, 0, 1920, 1080}, 1920, 1080), display(9, {1920, 540, 960, 540}, 1920, 1080)}},
        {"announced right to left, one left of the origin",
         {output(3, 0, 0, 1280, 720, 1920, 1080), output(2, -1920, 0, 1920, 1080, 1920, 1080)},
         {display(3, {0, 0, 1280, 720}, 1920, 1080), display(2, {-1920, -360, 1920, 1080}, 1920, 1080)}},
        {"stacked: the lower one has negative y",
         {output(1, 0, 1080, 1920, 1080, 3840, 2160), output(2, 0, 0, 1920, 1080, 1920, 1080)},
         {display(2, {0, 0, 1920, 1080}, 1920, 1080), display(1, {0, -1080, 1920, 1080}, 3840, 2160)}},
        {"nothing at the origin: the top-left-most is primary",
         {output(5, 2000, 100, 1000, 500, 1000, 500), output(4, 100, 50, 1000, 800, 1000, 800)},
         {display(4, {0, 0, 1000, 800}, 1000, 800), display(5, {1900, 250, 1000, 500}, 1000, 500)}},
        {"turned a quarter: the image is as tall as the mode is wide",
         {output(1, 0, 0, 1080, 1920, 1920, 1080, 1)},
         {display(1, {0, 0, 1080, 1920}, 1080, 1920)}},
        {"not described yet: left out",
         {output(1, 0, 0, 1920, 1080, 1920, 1080), output(2, 1920, 0, 0, 0, 0, 0)},
         {display(1, {0, 0, 1920, 1080}, 1920, 1080)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WaylandDisplays::displaysOf(c.outputs), c.displays) << c.layout;
    }
}

// 2880 / 1920 and 1620 / 1080 both give 1.5, a value the integer scale of an output could not
// hold.
TEST(WaylandDisplaysTest, FractionalScalesAreTheModeOverTheLogicalSize) {
    auto displays = WaylandDisplays::displaysOf({output(1, 0, 0, 1920, 1080, 2880, 1620)});
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_DOUBLE_EQ(displays[0].scaleX(), 1.5);
    EXPECT_DOUBLE_EQ(displays[0].scaleY(), 1.5);
}

// On the session's desktop: HEADLESS-1 1920x1080 at 1x, HEADLESS-2 right of it at 2x. Last in the
// file: it changes the layout.
TEST(WaylandDisplaysTest, ReportsTheDesktopsOutputsAndTheirChanges) {
    WaylandConnection connection;
    ASSERT_TRUE(connection.connected()) << connection.error();
    WaylandDisplays displays(connection);
    std::vector<DisplayGeometry> now = displays.displays();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].frame, Rect(0, 0, 1920, 1080));
    // Tops are aligned, so the shorter output starts 1080 - 540 = 540 points up.
    EXPECT_EQ(now[1].frame, Rect(1920, 540, 960, 540));
    EXPECT_DOUBLE_EQ(now[0].backingScale(), 1);
    EXPECT_DOUBLE_EQ(now[1].backingScale(), 2);
    EXPECT_EQ(displays.output(now[0].id)->name, "HEADLESS-1");
    EXPECT_EQ(displays.output(now[1].id)->name, "HEADLESS-2");

    int notifications = 0;
    displays.onConfigurationChanged([&] { ++notifications; });
    // Scale and position go in one command, so that they count as one change. The new frame is
    // 1920 / 1.5 = 1280 wide and 720 high, with y = 1080 - 100 - 720 = 260.
    ASSERT_TRUE(swaymsg({"output", "HEADLESS-2", "scale", "1.5", "position", "1920", "100"}));
    ASSERT_TRUE(waitUntil([&] {
        return notifications > 0 && displays.displays().size() == 2 &&
               displays.displays()[1].frame == Rect(1920, 260, 1280, 720);
    }));
    EXPECT_DOUBLE_EQ(displays.displays()[1].backingScale(), 1.5);
    // The id must survive a change of layout, so that one remembered earlier still finds the same
    // output.
    EXPECT_EQ(displays.displays()[1].id, now[1].id);
    // One change of the compositor's, one notification.
    EXPECT_EQ(notifications, 1);
}

}  // namespace
}  // namespace kalbex
