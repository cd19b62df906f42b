/*
 * Checks the tolerance panel's place, its bar and the countdown that hides it. The panel logic
 * schedules its reveal and hide on a manual clock, the wrapper turns them into surface calls
 * through a manual animator, and the tests step both by hand. A hide is therefore seen in two
 * stages: no longer revealed at once, off the screen after finishAll().
 */
#include "panels/TolerancePanel.h"

#include <gtest/gtest.h>

#include "PanelFakes.h"

namespace kalbex {
namespace {

using test::ManualAnimator;
using test::ManualScheduler;
using test::RecordingSurface;

// Members are built in the order written: the panel needs the surface and scheduler, and the
// wrapper needs the panel's presentation.
struct Panel {
    RecordingSurface surface;
    ManualScheduler scheduler;
    ManualAnimator animator;
    std::vector<bool> hoverReports;
    int leaves = 0;
    TolerancePanel panel{surface, scheduler, [this](bool h) { hoverReports.push_back(h); },
                         [this] { ++leaves; }};
    PresentedToolPalette wrapper{panel.presentation(), surface, animator, [] { return false; },
                                 [this] { panel.didHide(); }};
    bool shown() const { return surface.onScreen && surface.revealed; }
};

TEST(TolerancePanel, SitsJustAboveThePaletteAndReadsTheToleranceOutOfSixtyPercent) {
    // Centred: (1920 - 296) / 2 = 812. The palette on this display spans 50 to 122, which leaves a
    // gap of 12 below 134.
    EXPECT_EQ(TolerancePanelLayout::frame({0, 30, 1920, 1050}), Rect(812, 134, 296, 68));
    EXPECT_EQ(TolerancePanelLayout::barFraction(0.6), 1);
    EXPECT_DOUBLE_EQ(TolerancePanelLayout::barFraction(0.01), 1.0 / 60);
    EXPECT_EQ(TolerancePanelLayout::barFraction(2), 1);
}

TEST(TolerancePanel, RepeatedStepsKeepItUpUntilOneAndAHalfSecondsAfterTheLast) {
    Panel p;
    p.panel.show({0, 0, 1000, 800});
    p.scheduler.advance(0);
    EXPECT_TRUE(p.shown());
    p.scheduler.advance(1.0);
    // The second show comes at 1.0 and moves the hide from 1.5 to 2.5; the checks below fall at
    // 2.0, 2.49 and 2.51.
    p.panel.show({0, 0, 1000, 800});  // only postpones the hide
    p.scheduler.advance(1.0);
    EXPECT_TRUE(p.shown());
    p.scheduler.advance(0.49);
    EXPECT_TRUE(p.shown());
    p.scheduler.advance(0.02);
    EXPECT_FALSE(p.surface.revealed);
    p.animator.finishAll();
    EXPECT_FALSE(p.surface.onScreen);
}

TEST(TolerancePanel, StaysUnderThePointerAndCountsDownFromTheLeave) {
    Panel p;
    p.panel.show({0, 0, 1000, 800});
    p.scheduler.advance(0.5);
    // Entering at 0.5 holds off the hide due at 1.5. The leave at 5.5 starts a full countdown, so
    // the panel goes at 7.0.
    p.panel.hover(true);
    p.scheduler.advance(5);
    EXPECT_TRUE(p.shown());
    p.panel.hover(false);
    p.scheduler.advance(1.49);
    EXPECT_TRUE(p.shown());
    p.scheduler.advance(0.02);
    EXPECT_FALSE(p.surface.revealed);
    EXPECT_EQ(p.hoverReports, (std::vector<bool>{true, false}));
}

TEST(TolerancePanel, AHideUnderThePointerClearsTheHoverThroughDidLeave) {
    Panel p;
    p.panel.show({0, 0, 1000, 800});
    p.scheduler.advance(0);
    p.panel.hover(true);
    p.panel.hide();
    // The hide reports through the leave callback, not the hover one, so hoverReports keeps its
    // single true.
    EXPECT_EQ(p.leaves, 1);
    EXPECT_FALSE(p.panel.hovered());
    p.panel.hover(false);  // the leave the vanished window reports changes nothing more
    EXPECT_EQ(p.hoverReports, (std::vector<bool>{true}));
    // The late leave must not start a countdown for a panel that is already hidden.
    EXPECT_EQ(p.scheduler.pending(), 0);
}

TEST(TolerancePanel, AHideBeforeTheRevealKeepsItHidden) {
    Panel p;
    p.panel.show({0, 0, 1000, 800});
    p.panel.hide();
    p.scheduler.advance(0);
    p.animator.finishAll();
    EXPECT_FALSE(p.surface.revealed);
    EXPECT_FALSE(p.surface.onScreen);
}

}  // namespace
}  // namespace kalbex
