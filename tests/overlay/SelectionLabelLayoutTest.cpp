#include <gtest/gtest.h>

#include "overlay/SelectionLabelLayout.h"
#include "support/Printers.h"

using namespace kalbex;
using SelectionLabelLayout::Item;
using SelectionLabelLayout::layout;

namespace {

const Rect screen(0, 0, 1000, 800);

}  // namespace

TEST(SelectionLabelLayout, NoItemsGiveNoFrames) {
    EXPECT_TRUE(layout({}, screen).empty());
}

TEST(SelectionLabelLayout, SingleRectangleCases) {
    struct Case {
        const char* name;
        Rect bounds;
        Rect selection;
        Size label;
        Rect expected;
    } cases[] = {
        {"centred 8 above", screen, {400, 300, 200, 100}, {80, 20}, {460, 408, 80, 20}},
        {"touching the top goes 8 below", screen, {400, 700, 200, 100}, {80, 20}, {460, 672, 80, 20}},
        // Both sides leave the view; below leaves it less, wins, and is then pushed back inside.
        {"cheapest wins, clamped afterwards", {0, 0, 200, 60}, {50, 21, 100, 20}, {60, 20}, {70, 4, 60, 20}},
        // Every candidate lies wholly outside: all cost the same, so the first (above) stays, then
        // the clamp brings it down to the top inset.
        {"ties keep the earliest", {0, 0, 100, 30}, {10, 5, 80, 20}, {40, 20}, {30, 6, 40, 20}},
        // The row is pushed in from the right edge by the margin.
        {"row clamped to the side", screen, {950, 300, 50, 50}, {80, 20}, {916, 358, 80, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto frames = layout({{c.selection, c.label}}, c.bounds);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], c.expected);
    }
}

TEST(SelectionLabelLayout, LabelFullyInsideTheViewCostsNothingOnAFractionalGrid) {
    // On a 1.5x display the edges are thirds of a point. The label above lies wholly inside the
    // view and touches nothing, so it must win without rounding noise sending it below.
    for (double twoThirdsHeight : {43.0, 46.0, 64.0}) {
        const Rect selection(200, 200, 100, twoThirdsHeight / 1.5);
        SCOPED_TRACE(selection.height);
        auto frames = layout({{selection, {60, 20}}}, screen);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].x, 220);
        EXPECT_NEAR(frames[0].y, selection.maxY() + 8, 1e-9);
    }
}

TEST(SelectionLabelLayout, NeighboursShareOneRowCentredOverTheirUnion) {
    // Middles 110 apart, closer than (120 + 120) / 2 + 8: one group, union middle x 205.
    auto frames = layout({{{100, 300, 100, 50}, {120, 20}}, {{210, 300, 100, 50}, {120, 20}}}, screen);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], Rect(81, 358, 120, 20));
    EXPECT_EQ(frames[1], Rect(209, 358, 120, 20));
}

TEST(SelectionLabelLayout, RowsWrapWhenTheViewIsTooNarrow) {
    auto frames = layout({{{40, 100, 50, 40}, {120, 20}}, {{100, 100, 50, 40}, {120, 20}}}, {0, 0, 200, 400});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], Rect(35, 148, 120, 20));
    EXPECT_EQ(frames[1], Rect(35, 176, 120, 20));  // next row, one label height plus 8 higher
}

TEST(SelectionLabelLayout, EqualMiddleXPutsTheHigherRectangleFirst) {
    // The lower rectangle comes first in the list, yet the higher one's label leads the row.
    auto frames = layout({{{400, 100, 200, 40}, {80, 20}}, {{400, 160, 200, 40}, {80, 20}}}, screen);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1], Rect(416, 208, 80, 20));
    EXPECT_EQ(frames[0], Rect(504, 208, 80, 20));
}

TEST(SelectionLabelLayout, LaterGroupsAvoidEarlierOnesWithoutMovingThem) {
    const Rect view(0, 0, 600, 412);
    const Item first{{100, 300, 100, 40}, {80, 20}};
    // Too far up to share a group; touches the top of the view, so its label must go below, where
    // the first label and rectangle sit. The search walks down until it is clear.
    const Item second{{105, 372, 100, 40}, {80, 20}};

    auto alone = layout({first}, view);
    auto both = layout({first, second}, view);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], alone[0]);
    EXPECT_EQ(both[0], Rect(110, 348, 80, 20));
    EXPECT_EQ(both[1], Rect(115, 260, 80, 20));
}
