/*
 * Checks how a changed label is split into per-character slots, how its roll is eased and when the
 * roll is over. The static functions are tried with a table and with samples; the label itself is
 * driven by show() with a text and a time, then asked through isRolling() and frame() about that
 * time or a later one. The caller passes in the time, so no test has to wait. Slots are compared
 * in the short written form that describe() makes of them.
 */
#include "panels/NumericLabelTransition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalbex {
namespace {

using Slot = NumericLabelTransition::Slot;

// Slots written as "old>new" per position, '_' for none, a single character for a still slot.
std::vector<std::string> describe(const std::vector<Slot>& slots) {
    std::vector<std::string> out;
    for (const auto& s : slots) {
        auto ch = [](const std::optional<char32_t>& c) {
            // Anything beyond ASCII is written as '~', so a no-break space still fills one
            // readable position.
            return c ? std::string(1, *c < 128 ? static_cast<char>(*c) : '~') : std::string("_");
        };
        // Equal sides mean a still slot, written once; a missing side counts as different, so none
        // and '1' give "_>1".
        out.push_back(s.outgoing == s.incoming ? ch(s.incoming) : ch(s.outgoing) + ">" + ch(s.incoming));
    }
    return out;
}

// The shared start and end stay still and the middles between them line up at the right. From
// "100%" to "99%" only "%" is shared, so "100" over "99" leaves the 1 without a partner: "1>_",
// "0>9", "0>9".
TEST(NumericLabelTransition, ChangedMiddlesRollAlignedAtTheirRightEnds) {
    struct Case {
        std::u32string from, to;
        std::vector<std::string> slots;
    };
    const std::vector<Case> cases = {
        {U"12%", U"13%", {"1", "2>3", "%"}},
        {U"9%", U"10%", {"_>1", "9>0", "%"}},           // a new leading digit comes in on the left
        {U"100%", U"99%", {"1>_", "0>9", "0>9", "%"}},  // and leaves from the left
        {U"50%", U"50%", {"5", "0", "%"}},              // nothing changes, nothing rolls
        {U"", U"7", {"_>7"}},
        {U"5\u00a0%", U"10\u00a0%", {"_>1", "5>0", "~", "%"}},  // a locale's space before the sign stays
        {U"%5", U"%12", {"%", "_>1", "5>2"}},                   // and a sign in front of the number
        {U"11", U"1", {"1", "1>_"}},                            // shared start and end never overlap
    };
    for (const auto& c : cases) {
        // Narrowing each code point to a char affects only the failure message, not the
        // comparison.
        EXPECT_EQ(describe(NumericLabelTransition::slots(c.from, c.to)), c.slots)
            << std::string(c.from.begin(), c.from.end()) << " -> " << std::string(c.to.begin(), c.to.end());
    }
}

TEST(NumericLabelTransition, EaseOutRunsAheadOfLinearAndStaysWithinItsEnds) {
    // Input outside 0 to 1 is clamped, so a time before or after the roll gives exactly an end
    // value.
    EXPECT_EQ(NumericLabelTransition::easeOut(-1), 0);
    EXPECT_EQ(NumericLabelTransition::easeOut(0), 0);
    EXPECT_NEAR(NumericLabelTransition::easeOut(0.5), 0.6846, 1e-3);  // the standard curve's midpoint
    EXPECT_EQ(NumericLabelTransition::easeOut(1), 1);
    EXPECT_EQ(NumericLabelTransition::easeOut(2), 1);
    double previous = 0;
    for (int i = 1; i <= 100; ++i) {
        double y = NumericLabelTransition::easeOut(i / 100.0);
        EXPECT_GE(y, previous);
        // The small allowance absorbs rounding where the curve meets the straight line at 1.
        EXPECT_GE(y, i / 100.0 - 1e-9);
        previous = y;
    }
}

TEST(NumericLabelTransition, AChangeRollsForItsDurationThenShowsTheNewTextStill) {
    NumericLabelTransition label;
    EXPECT_FALSE(label.show(U"10%", 5.0));  // the first text appears without rolling
    EXPECT_FALSE(label.isRolling(5.0));
    EXPECT_FALSE(label.show(U"10%", 5.5));  // the same text again changes nothing

    EXPECT_TRUE(label.show(U"11%", 6.0));
    EXPECT_TRUE(label.isRolling(6.0));
    auto start = label.frame(6.0);
    EXPECT_EQ(describe(start.slots), (std::vector<std::string>{"1", "0>1", "%"}));
    EXPECT_EQ(start.rise, 0);
    // The duration is 0.18, so 6.09 is halfway through a roll begun at 6.0. The difference of the
    // two times is not exact in floating point, hence the tolerance.
    auto middle = label.frame(6.09);
    EXPECT_NEAR(middle.rise, NumericLabelTransition::easeOut(0.5), 1e-9);

    EXPECT_TRUE(label.isRolling(6.0 + NumericLabelTransition::duration - 1e-3));
    EXPECT_FALSE(label.isRolling(6.0 + NumericLabelTransition::duration + 1e-9));
    auto end = label.frame(6.2);
    EXPECT_EQ(describe(end.slots), (std::vector<std::string>{"1", "1", "%"}));
    EXPECT_EQ(end.rise, 1);
}

TEST(NumericLabelTransition, AChangeDuringARollStartsFromTheTextItWasHeadingTo) {
    NumericLabelTransition label;
    label.show(U"10%", 0);
    label.show(U"11%", 1.0);
    // The first roll would last until 1.18, so this change interrupts it. The outgoing digit is
    // the 1 of "11%", not the 0 still partly in view, and the rise starts again at 0.
    EXPECT_TRUE(label.show(U"12%", 1.05));
    auto frame = label.frame(1.05);
    EXPECT_EQ(describe(frame.slots), (std::vector<std::string>{"1", "1>2", "%"}));
    EXPECT_EQ(frame.rise, 0);
    EXPECT_TRUE(label.isRolling(1.05 + NumericLabelTransition::duration / 2));
}

TEST(NumericLabelTransition, ReducedMotionChangesTheTextAtOnce) {
    EXPECT_EQ(NumericLabelTransition::animation(false), PresentationAnimation::easeOut(0.18));
    EXPECT_EQ(NumericLabelTransition::animation(true), std::nullopt);

    NumericLabelTransition label(true);
    label.show(U"10%", 0);
    // show() tells whether a roll began, not whether the text changed, so it returns false here
    // although frame() already gives "20%".
    EXPECT_FALSE(label.show(U"20%", 1.0));
    EXPECT_FALSE(label.isRolling(1.0));
    EXPECT_EQ(describe(label.frame(1.0).slots), (std::vector<std::string>{"2", "0", "%"}));

    // Turned on during a roll, it ends the roll.
    NumericLabelTransition rolling;
    rolling.show(U"1", 0);
    rolling.show(U"2", 1.0);
    rolling.setReduceMotion(true);
    // Without the setting, the roll begun at 1.0 would still be running at 1.01.
    EXPECT_FALSE(rolling.isRolling(1.01));
    EXPECT_EQ(describe(rolling.frame(1.01).slots), (std::vector<std::string>{"2"}));
}

}  // namespace
}  // namespace kalbex
