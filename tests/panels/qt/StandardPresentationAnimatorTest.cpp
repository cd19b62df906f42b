#include "panels/qt/StandardPresentationAnimator.h"

#include <gtest/gtest.h>

#include "platform/x11/support/TestDesktop.h"

namespace kalbex {
namespace {

using test::waitUntil;
using namespace std::chrono_literals;

TEST(StandardPresentationAnimator, WithoutAnimationAppliesTheEndAndCompletesAtOnce) {
    StandardPresentationAnimator animator;
    std::vector<std::string> calls;
    animator.animate(
        std::nullopt, [&](double progress) { calls.push_back("changes " + std::to_string(progress)); },
        [&] { calls.push_back("completion"); });
    EXPECT_EQ(calls, (std::vector<std::string>{"changes 1.000000", "completion"}));
}

TEST(StandardPresentationAnimator, AnimationRunsFromZeroToOneThenCompletesOnce) {
    StandardPresentationAnimator animator;
    std::vector<double> progress;
    int completions = 0;
    animator.animate(
        PresentationAnimation{50ms}, [&](double p) { progress.push_back(p); }, [&] { ++completions; });
    ASSERT_FALSE(progress.empty());  // the changes start at once
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(waitUntil([&] { return completions > 0; }));
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_TRUE(waitUntil([&] { return false; }, 100ms) || completions == 1);
    EXPECT_EQ(completions, 1);
}

}  // namespace
}  // namespace kalbex
