/*
 * Checks the arithmetic and the small state holders behind the zoom controls, without drawing
 * anything. Plain functions turn a factor, a distance or a fade progress into a place or a look,
 * while ScaleState and ModeState remember what was presented last and return a change only when
 * there is one. Transitions and curves are handed their time as a number, so the tests choose the
 * instants themselves and need no clock.
 */
#include "overlay/ZoomControls.h"

#include <gtest/gtest.h>

namespace kalbex {
namespace {

using namespace ZoomControls;

TEST(ZoomWheel, FactorsMapToTheirPlacesAndOthersAreIgnored) {
    EXPECT_EQ(wheelIndex(2), 0);
    EXPECT_EQ(wheelIndex(16), 3);
    EXPECT_EQ(wheelIndex(3), std::nullopt);
    EXPECT_EQ(factorText(16), "16x");

    // One state runs through the whole sequence, so the order matters: 5 has no place on the wheel
    // and leaves the selection at 1, from where 16 is an animated move.
    ScaleState wheel;
    auto first = wheel.present(4);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->index, 1);
    EXPECT_FALSE(first->animated);  // the first presentation jumps
    EXPECT_FALSE(wheel.present(4));
    EXPECT_FALSE(wheel.present(5));
    EXPECT_EQ(wheel.selected(), 1);
    auto later = wheel.present(16);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->index, 3);
    EXPECT_TRUE(later->animated);
    wheel.reset();
    EXPECT_FALSE(wheel.present(2)->animated);
}

TEST(ZoomWheel, NeighboursSitFifteenPointsAwayDimmedBlurredAndTilted) {
    struct Case {
        double distance;
        WheelEntryLook look;
    };
    // At half a place the look is halfway: opacity 1 - 0.4 / 2 = 0.8, blur 0.9 / 2 = 0.45. At
    // three places tilt and offset have tripled, but opacity stays at 0.6 and blur stops at two
    // steps' worth, 1.8.
    for (const Case& c : std::vector<Case>{{0, {1, 0, 0, 0}},
                                           {1, {0.6, 0.9, -35, 15}},
                                           {-1, {0.6, 0.9, 35, -15}},
                                           {3, {0.6, 1.8, -105, 45}},
                                           {0.5, {0.8, 0.45, -17.5, 7.5}}}) {
        WheelEntryLook look = wheelEntry(c.distance);
        EXPECT_DOUBLE_EQ(look.opacity, c.look.opacity) << c.distance;
        EXPECT_DOUBLE_EQ(look.blur, c.look.blur) << c.distance;
        EXPECT_DOUBLE_EQ(look.rotation, c.look.rotation) << c.distance;
        EXPECT_DOUBLE_EQ(look.offset, c.look.offset) << c.distance;
    }
}

TEST(ZoomWheel, ALevelChangeRollsOverTwoPlacesInAFifthOfASecond) {
    CurveTransition selection(1);
    selection.moveTo(3, 10.0, wheelCurve);
    EXPECT_EQ(selection.value(10.0), 1);
    const double middle = selection.value(10.1);
    EXPECT_GT(middle, 1);
    EXPECT_LT(middle, 3);
    EXPECT_TRUE(selection.isMoving(10.19));
    // In doubles 10.2 - 10.0 comes out slightly below 0.2, so the extra nanosecond makes sure the
    // roll is over.
    EXPECT_EQ(selection.value(10.2 + 1e-9), 3);
    EXPECT_FALSE(selection.isMoving(10.2 + 1e-9));

    // Without a curve (reduced motion, first presentation) it jumps.
    selection.moveTo(0, 11.0, std::nullopt);
    EXPECT_EQ(selection.value(11.0), 0);
    // A change mid-roll starts where the wheel is.
    selection.moveTo(3, 12.0, wheelCurve);
    const double at = selection.value(12.05);
    selection.moveTo(0, 12.05, wheelCurve);
    EXPECT_DOUBLE_EQ(selection.value(12.05), at);
}

TEST(ZoomWheel, TimingCurvesHitTheirEndsAndFollowTheirShape) {
    // (0.77, 0) (0.175, 1): slow start, fast middle.
    EXPECT_NEAR(wheelCurve.at(0.2), 0.0305, 1e-3);
    EXPECT_NEAR(wheelCurve.at(0.5), 0.596, 1e-3);  // worked out from the control points
    // (0.23, 1) (0.32, 1): most of the way at once.
    EXPECT_NEAR(modeCurve.at(0.2), 0.682, 1e-3);
    EXPECT_EQ(modeCurve.at(0), 0);
    EXPECT_EQ(modeCurve.at(1), 1);
}

TEST(ZoomModeLabel, CrossFadesBetweenLiveAndFreezed) {
    ModeLook live = modeLook(0, false);
    EXPECT_EQ(live.liveOpacity, 1);
    EXPECT_EQ(live.liveBlur, 0);
    EXPECT_EQ(live.frozenOpacity, 0);
    EXPECT_EQ(live.frozenBlur, 4);
    ModeLook frozen = modeLook(1, false);
    EXPECT_EQ(frozen.liveOpacity, 0);
    EXPECT_EQ(frozen.liveBlur, 4);
    EXPECT_EQ(frozen.frozenOpacity, 1);
    EXPECT_EQ(frozen.frozenBlur, 0);
    ModeLook calm = modeLook(1, true);  // reduced motion fades without blur
    EXPECT_EQ(calm.liveBlur, 0);
    EXPECT_EQ(calm.liveOpacity, 0);

    ModeState mode;
    // Live is reported the first time too; it is not taken for granted as already shown.
    auto first = mode.present(false);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->animated);
    EXPECT_FALSE(mode.present(false));
    auto freeze = mode.present(true);
    ASSERT_TRUE(freeze);
    EXPECT_TRUE(freeze->frozen);
    EXPECT_TRUE(freeze->animated);
    mode.reset();
    EXPECT_FALSE(mode.present(true)->animated);
}

}  // namespace
}  // namespace kalbex
