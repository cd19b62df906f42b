/*
 * Checks the monitor list of a desktop with two 1920x1080 monitors side by side, then its change
 * callback while xrandr removes the right monitor. The same test adds it back, so the desktop ends
 * as it began.
 */
#include "platform/x11/X11Displays.h"

#include <gtest/gtest.h>

#include "platform/x11/support/TestDesktop.h"
#include "support/Printers.h"

namespace kalbex {
namespace {

using test::runCommand;
using test::waitUntil;

TEST(X11Displays, ListsBothMonitorsPrimaryFirst) {
    X11Displays displays;
    std::vector<DisplayGeometry> list = displays.displays();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].frame, Rect(0, 0, 1920, 1080));
    EXPECT_EQ(list[1].frame, Rect(1920, 0, 1920, 1080));
    for (const DisplayGeometry& g : list) {
        EXPECT_EQ(g.pixelWidth, 1920);
        EXPECT_EQ(g.pixelHeight, 1080);
        EXPECT_NE(g.id, 0u);
    }
    EXPECT_NE(list[0].id, list[1].id);
}

TEST(X11Displays, ReportsARemovedAndARestoredMonitor) {
    X11Displays displays;
    std::uint32_t primaryId = displays.displays().at(0).id;
    int changes = 0;
    displays.onConfigurationChanged([&] { ++changes; });

    ASSERT_EQ(runCommand("xrandr", {"--delmonitor", "right"}).exitCode, 0);
    EXPECT_TRUE(waitUntil([&] { return changes > 0; }));
    std::vector<DisplayGeometry> list = displays.displays();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, primaryId);

    // The removal already made the count positive, so the restoring needs its own baseline to wait
    // for.
    int before = changes;
    // Width and height as pixels/millimetres, then the offset: 1920 pixels wide from x 1920, right
    // of the primary.
    ASSERT_EQ(runCommand("xrandr", {"--setmonitor", "right", "1920/508x1080/286+1920+0", "none"}).exitCode,
              0);
    EXPECT_TRUE(waitUntil([&] { return changes > before && displays.displays().size() == 2; }));
    EXPECT_EQ(displays.displays().at(0).id, primaryId);
}

}  // namespace
}  // namespace kalbex
