/*
 * Checks the tool palette's layout, its texts, the motion of its highlight and the way it is shown
 * and hidden. Showing orders the window to the front at once but reveals it on the scheduler's
 * next turn; hiding conceals it at once but orders it out when the animation completes. Much of
 * the testing is about calls that cross in those gaps: a hide before the reveal, or a show before
 * the hide has finished. The tests step the scheduler and animator by hand to stop inside each
 * gap.
 */
#include "panels/ToolPalette.h"

#include <gtest/gtest.h>

#include "PanelFakes.h"

namespace kalbex {
namespace {

using test::ManualAnimator;
using test::ManualScheduler;
using test::RecordingSurface;

// A palette with its animated wrapper, as the presenter builds them.
struct Palette {
    RecordingSurface surface;
    ManualScheduler scheduler;
    ManualAnimator animator;
    // Read through the wrapper's lambda each time it is asked, so a test can set it after
    // construction.
    bool reduceMotion = false;
    ToolPalettePanel panel{surface, scheduler};
    PresentedToolPalette wrapper{panel.presentation(), surface, animator, [this] { return reduceMotion; },
                                 [this] { panel.didHide(); }};
};

TEST(ToolPalette, SitsCentredAtTheBottomOfTheDisplayUnderThePointer) {
    // A primary display and a 2x one on its right, both with a panel strip of 30 points at the bottom.
    EXPECT_EQ(ToolPaletteLayout::frame({0, 30, 1920, 1050}), Rect(709, 50, 502, 72));
    // Centred within the second display: 1920 + (1280 - 502) / 2 = 2309, and 20 points above the
    // usable bottom edge at 30.
    EXPECT_EQ(ToolPaletteLayout::frame({1920, 30, 1280, 770}), Rect(2309, 50, 502, 72));
    // The seven 68-point slots fill the content, inside the glass, inside the window.
    EXPECT_EQ(ToolPaletteLayout::slot(0), Rect(13, 13, 68, 46));
    // The slots end at 13 + 7 * 68 = 489, which is the width of 502 less the same 13 points as on
    // the left.
    EXPECT_EQ(ToolPaletteLayout::slot(6).maxX(), ToolPaletteLayout::width - 13);
}

TEST(ToolPalette, NamesAndToolTips) {
    EXPECT_EQ(paletteToolName(Tool::horizontalGuide), "H-guide");
    EXPECT_EQ(paletteToolName(Tool::imageOverlay), "Image");
    EXPECT_EQ(paletteToolTip(Tool::distance, "D"), "Distance · D · Hold Space to hide the palette");
    // Without a shortcut its separator goes too, so no empty part is left between two dots.
    EXPECT_EQ(paletteToolTip(Tool::imageOverlay, ""), "Image · Hold Space to hide the palette");
}

TEST(ToolPalette, HighlightSlidesOnlyBetweenTwoDifferentTools) {
    // With no earlier tool there is no place to slide from.
    EXPECT_EQ(selectionMove(std::nullopt, Tool::area, false).kind, SelectionMove::Kind::none);
    EXPECT_EQ(selectionMove(Tool::area, Tool::area, false).kind, SelectionMove::Kind::none);
    auto slide = selectionMove(Tool::distance, Tool::zoom, false);
    EXPECT_EQ(slide.kind, SelectionMove::Kind::slide);
    EXPECT_EQ(slide.animation, PresentationAnimation::timingCurve(0.77, 0, 0.175, 1, 0.16));
    // Reduced motion replaces the slide by a shorter fade: 0.1 instead of 0.16.
    auto fade = selectionMove(Tool::distance, Tool::zoom, true);
    EXPECT_EQ(fade.kind, SelectionMove::Kind::fade);
    EXPECT_EQ(fade.animation, PresentationAnimation::easeOut(0.1));
}

TEST(ToolPalette, ShowRevealsOnTheNextTurnAndHideOrdersOutAfterTheAnimation) {
    Palette p;
    EXPECT_FALSE(p.surface.revealed);
    p.panel.show({0, 0, 1000, 800});
    EXPECT_TRUE(p.surface.onScreen);
    EXPECT_TRUE(p.surface.mouse);
    EXPECT_FALSE(p.panel.presentation().visible());  // not inside the call
    p.scheduler.advance(0);
    EXPECT_TRUE(p.panel.presentation().visible());
    EXPECT_TRUE(p.surface.revealed);
    EXPECT_TRUE(p.wrapper.hitTestable());
    EXPECT_EQ(p.animator.animations.back(), PresentationAnimation::timingCurve(0.32, 0.72, 0, 1, 0.32));

    p.panel.hide();
    // Input is given up at the start of the hide, so a palette on its way out does not catch
    // clicks.
    EXPECT_FALSE(p.surface.mouse);
    EXPECT_FALSE(p.surface.revealed);
    EXPECT_FALSE(p.wrapper.hitTestable());
    EXPECT_TRUE(p.surface.onScreen);  // until the hide animation ends
    p.animator.finishAll();
    EXPECT_FALSE(p.surface.onScreen);
}

TEST(ToolPalette, ShowThenHideAtOnceNeverRevealsIt) {
    Palette p;
    p.panel.show({0, 0, 1000, 800});
    p.panel.hide();
    p.scheduler.advance(0);
    EXPECT_FALSE(p.panel.presentation().visible());
    EXPECT_FALSE(p.surface.revealed);
    // The animator is not finished first: nothing was revealed, so the window leaves without
    // waiting for an animation.
    EXPECT_FALSE(p.surface.onScreen) << "an invisible panel left up would take the pointer";
}

TEST(ToolPalette, AShowDuringTheHideAnimationKeepsItOnScreen) {
    Palette p;
    p.panel.show({0, 0, 1000, 800});
    p.scheduler.advance(0);
    p.panel.hide();
    // The hide's completion is still held by the animator here, and running it must not order out
    // the palette that was just shown again.
    p.panel.show({0, 0, 1000, 800});
    p.animator.finishAll();  // the hide's completion sees a newer generation
    p.scheduler.advance(0);
    p.animator.finishAll();
    EXPECT_TRUE(p.surface.onScreen);
    EXPECT_TRUE(p.surface.revealed);
}

TEST(ToolPalette, SpaceHidesItAndReleasingBringsItBackAtOnce) {
    Palette p;
    p.panel.show({0, 0, 1000, 800});
    p.scheduler.advance(0);
    // An unchanged generation shows that the call did not start another show or hide.
    const int generation = p.panel.presentation().generation();
    p.panel.setSuppressed(false);  // released while shown: nothing
    EXPECT_EQ(p.panel.presentation().generation(), generation);

    p.panel.setSuppressed(true);
    EXPECT_FALSE(p.surface.revealed);
    EXPECT_FALSE(p.surface.mouse);
    p.animator.finishAll();
    EXPECT_FALSE(p.surface.onScreen);
    p.panel.setSuppressed(false);
    // The scheduler is not advanced after the release, so the reveal has to happen inside the
    // call, unlike after show().
    EXPECT_TRUE(p.surface.onScreen);  // no delay
    EXPECT_TRUE(p.surface.revealed);
    EXPECT_TRUE(p.surface.mouse);
}

TEST(ToolPalette, WithReducedMotionItFadesQuickly) {
    Palette p;
    p.reduceMotion = true;
    p.panel.show({0, 0, 1000, 800});
    p.scheduler.advance(0);
    // The last animation recorded is the reveal, which otherwise uses the 0.32 timing curve.
    EXPECT_EQ(p.animator.animations.back(), PresentationAnimation::easeOut(0.1));
}

}  // namespace
}  // namespace kalbex
