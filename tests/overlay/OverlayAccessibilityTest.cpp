/*
 * Checks the one-line text that sums up a measurement session and its zoom, once for untouched
 * objects and once after the tool, areas, guides and zoom have changed.
 */
#include <gtest/gtest.h>

#include "FakeOverlayQueries.h"
#include "overlay/OverlayAccessibility.h"

using namespace kalbex;

namespace {

const DisplayGeometry display{1, {0, 0, 1000, 800}, 1000, 800};

}  // namespace

TEST(OverlayAccessibility, DescribesToolCountsDimensionsAndLens) {
    fakes::FakeOverlayQueries controller;
    MeasurementSession session;
    ZoomSession zoom;
    EXPECT_EQ(overlayAccessibilityValue(session, display, controller, zoom),
              "distance; 0 areas; 0 guides; 0 pinned; ; zoom 4x live");

    session.setTool(Tool::horizontalGuide);
    session.addSelection({10, 10, 120, 40}, true);
    session.addSelection({5000, 10, 30, 20}, false);  // on another display, still counted
    session.addGuide(true, 1, 100);
    session.addGuide(false, 2, 300);
    // Level 3 must read as 16x, while the untouched zoom reads 4x: the text gives the
    // magnification, not the level.
    zoom.setLevel(3);
    zoom.frozen = true;
    EXPECT_EQ(overlayAccessibilityValue(session, display, controller, zoom),
              "horizontalGuide; 2 areas; 2 guides; 1 pinned; 120×40, 30×20; zoom 16x frozen");
}
