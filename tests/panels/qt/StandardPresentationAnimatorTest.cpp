/*
 * Exercises the animator's transactions on real widget properties. A call to animate runs a
 * closure, collects the property changes made through change() inside it, and reports completion
 * once they are over. Without an animation, or with nothing to animate, all of this happens before
 * the call returns. Otherwise the tests wait for the completion and then for the animator to be
 * idle, because a second completion could still arrive until then.
 */
#include "panels/qt/StandardPresentationAnimator.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "platform/x11/support/TestDesktop.h"

namespace kalbex {
namespace {

using test::waitUntil;

TEST(StandardPresentationAnimator, WithoutAnimationAppliesTheChangesThenCompletesAtOnce) {
    StandardPresentationAnimator animator;
    QWidget panel;
    std::vector<std::string> calls;
    animator.animate(
        std::nullopt,
        [&] {
            // The change goes through the animator and not straight to the widget, since that is
            // how it joins the running transaction.
            animator.change(&panel, "pos", QPoint(30, 20));
            calls.push_back("changes");
        },
        [&] { calls.push_back("completion"); });
    EXPECT_EQ(calls, (std::vector<std::string>{"changes", "completion"}));
    EXPECT_EQ(panel.pos(), QPoint(30, 20));
}

TEST(StandardPresentationAnimator, PropertiesChangedInsideTheChangesTransitionTogether) {
    StandardPresentationAnimator animator;
    QWidget panel;
    // Puts the panel at a known start away from the target, so that the check for movement below
    // means something.
    panel.move(0, 0);
    int completions = 0;
    QPoint atCompletion;
    animator.animate(
        PresentationAnimation::timingCurve(0.2, 0, 0, 1, 0.08),
        [&] {
            animator.change(&panel, "pos", QPoint(100, 40));
            animator.change(&panel, "minimumWidth", 50);
        },
        [&] {
            ++completions;
            // The position is stored inside the completion: reading it after the wait would not
            // show whether the panel had arrived by the time completion was reported.
            atCompletion = panel.pos();
        });
    // Nothing has waited yet, so the transition of 0.08 seconds must still be under way here.
    EXPECT_EQ(completions, 0);
    EXPECT_NE(panel.pos(), QPoint(100, 40));  // not there yet: it moves
    EXPECT_TRUE(waitUntil([&] { return completions > 0; }));
    EXPECT_EQ(atCompletion, QPoint(100, 40));
    EXPECT_EQ(panel.minimumWidth(), 50);
    // Once nothing of the transaction is left, nothing can complete it again.
    ASSERT_TRUE(waitUntil([&] { return animator.idle(); }));
    EXPECT_EQ(completions, 1);
}

TEST(StandardPresentationAnimator, ChangesOutsideATransactionApplyAtOnce) {
    StandardPresentationAnimator animator;
    QWidget panel;
    animator.change(&panel, "pos", QPoint(7, 9));
    // Without a surrounding animate call there is no timing to follow, so the value is there on
    // the next line.
    EXPECT_EQ(panel.pos(), QPoint(7, 9));
    int completions = 0;
    // An animated transaction that animates nothing completes at once.
    animator.animate(
        PresentationAnimation::easeOut(0.2), [] {}, [&] { ++completions; });
    EXPECT_EQ(completions, 1);
}

TEST(StandardPresentationAnimator, AnAnimationSupersededOnTheSamePropertyStillCompletes) {
    StandardPresentationAnimator animator;
    QWidget panel;
    panel.move(0, 0);
    std::vector<std::string> completions;
    // The first animation would last 0.3 seconds and the second 0.05, both on "pos". If the first
    // were left running, it would pull the panel towards (100, 0) after the second had ended.
    animator.animate(
        PresentationAnimation::easeOut(0.3), [&] { animator.change(&panel, "pos", QPoint(100, 0)); },
        [&] { completions.push_back("first"); });
    animator.animate(
        PresentationAnimation::easeOut(0.05), [&] { animator.change(&panel, "pos", QPoint(0, 50)); },
        [&] { completions.push_back("second"); });
    EXPECT_TRUE(waitUntil([&] { return completions.size() == 2; }));
    // The superseded transaction reports first, although its own time would have run out later.
    // Code that waits for its completion is therefore not left hanging.
    EXPECT_EQ(completions, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(panel.pos(), QPoint(0, 50));  // the first one does not move the panel any more
    ASSERT_TRUE(waitUntil([&] { return animator.idle(); }));
    EXPECT_EQ(completions.size(), 2u);
    EXPECT_EQ(panel.pos(), QPoint(0, 50));
}

}  // namespace
}  // namespace kalbex
