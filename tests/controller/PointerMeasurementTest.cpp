// Guide snapping on its own: every kind of target a guide can snap to, on both axes, without a pass.

#include "controller/PointerMeasurement.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "controller/ControllerFixture.h"

using namespace kalbex;
using namespace kalbex::fakes;

namespace {

class PointerMeasurementTest : public ::testing::Test {
  protected:
    PointerMeasurementTest() {
        world.displays->list = {left, right};
        captures.set({{left.id, leftCapture()}});
    }

    World world;
    std::shared_ptr<int> owner = std::make_shared<int>(0);
    Signal<> capturesChanged, detectionTaskChanged, guideSnapChanged, guideSnapContextChanged;
    CapturedDisplays captures{world.displays, capturesChanged};
    ZoomLensControl zoom{{world.session, world.presenter, captures, [] { return false; }, [] {}}};
    PointerMeasurement pointer{{[weak = std::weak_ptr<int>(owner)] { return std::weak_ptr<void>(weak); },
                                world.session, world.preferences, world.presenter, world.detection,
                                world.alignment, world.cursor, captures, zoom, [] { return false; }},
                               {detectionTaskChanged, guideSnapChanged, guideSnapContextChanged}};
};

}  // namespace

// `left` holds the captured block (50, 30)–(150, 80); a selection (160, 55, 30, 30) and a horizontal
// guide at 65 lie on it too. `right` has no capture.
TEST_F(PointerMeasurementTest, AGuideSnapsToTheNearestEdgeOfTheImageASelectionOrAnotherGuide) {
    world.session->addSelection(Rect(160, 55, 30, 30), false);
    world.session->addGuide(true, left.id, 65);
    world.session->addSelection(Rect(220, 10, 20, 20), false);
    struct Case {
        const char* name;
        bool horizontal;
        const DisplayGeometry& display;
        Point at;
        double snapped;
    } cases[] = {
        {"the image's top edge", true, left, {100, 82}, 80},
        {"a selection's bottom, nearer than the image's edge", true, left, {140, 83}, 85},
        {"a selection's top", true, left, {170, 57}, 55},
        {"another guide", true, left, {100, 63}, 65},
        {"nothing within reach", true, left, {20, 42}, 42},
        {"the image's left edge", false, left, {52, 50}, 50},
        {"a selection's middle", false, left, {177, 70}, 175},
        {"a selection without a capture", true, right, {230, 28}, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world.session->setTool(c.horizontal ? Tool::horizontalGuide : Tool::verticalGuide);
        pointer.resetGuideSnap();
        const int pulses = world.alignment->pulses;
        EXPECT_DOUBLE_EQ(pointer.snappedGuidePosition(c.horizontal, c.display, false, c.at), c.snapped);
        const bool snapped = c.snapped != (c.horizontal ? c.at.y : c.at.x);
        EXPECT_EQ(world.alignment->pulses, pulses + (snapped ? 1 : 0));
        EXPECT_EQ(pointer.guideSnapContext(), (GuideSnapContext{c.display.id, c.horizontal}));
    }
}

// The lock belongs to one display and one orientation: turning the guide starts afresh, so the
// first target of the new axis gives its own pulse.
TEST_F(PointerMeasurementTest, TurningTheGuideStartsANewLock) {
    world.session->setTool(Tool::horizontalGuide);
    EXPECT_DOUBLE_EQ(pointer.snappedGuidePosition(true, left, false, {100, 82}), 80);
    world.session->setTool(Tool::verticalGuide);
    EXPECT_DOUBLE_EQ(pointer.snappedGuidePosition(false, left, false, {52, 50}), 50);
    EXPECT_EQ(pointer.guideSnap().target, 50);
    EXPECT_EQ(pointer.guideSnapContext(), (GuideSnapContext{left.id, false}));
    EXPECT_EQ(world.alignment->pulses, 2);
}
