#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "LiteralSelectionLabelLayout.h"
#include "overlay/SelectionLabelLayout.h"
#include "support/Printers.h"

using namespace kalbex;
using SelectionLabelLayout::Item;

namespace literal = kalbex::test::literal;

namespace {

// Whole and half points: every sum exact, so the reading that grows rectangles as rectangles agrees
// to the last bit too.
std::vector<Rect> literalLayout(const std::vector<Item>& items, const Rect& bounds) {
    return literal::layout(items, bounds, literal::Arithmetic::rectangles);
}

}  // namespace

TEST(SelectionLabelLayout, AgreesWithTheLiteralSearchOnCrowdedScenes) {
    std::mt19937 random(7);
    auto pick = [&](int lo, int hi) {
        return static_cast<double>(std::uniform_int_distribution<int>(lo, hi)(random));
    };
    for (int scene = 0; scene < 60; ++scene) {
        const Rect bounds(0, 0, pick(100, 900), pick(80, 600));
        std::vector<Item> items;
        const int count = static_cast<int>(pick(1, 30));
        for (int i = 0; i < count; ++i) {
            items.push_back({{pick(-50, static_cast<int>(bounds.width)),
                              pick(-50, static_cast<int>(bounds.height)), pick(1, 200) / 2, pick(1, 160) / 2},
                             {pick(20, 90), pick(20, 24)}});
        }
        SCOPED_TRACE(scene);
        EXPECT_EQ(SelectionLabelLayout::layout(items, bounds), literalLayout(items, bounds));
    }
}

TEST(SelectionLabelLayout, UnderACrowdEqualCostsKeepTheFirstPlaceInOrder) {
    // A small rectangle whose label (40 x 20) has places 28 apart: above at y 218 + 28a, below at
    // 162 - 28a. Wide rectangles further right cover the view, so every place in it costs the same
    // unless another cover adds to it; the first of the cheapest must win all the same.
    const Rect view(0, 0, 400, 400);
    const Item target{{180, 190, 40, 20}, {40, 20}};
    const Item cover{{-100, -100, 1000, 600}, {40, 20}};  // reaches y 504 with its margin
    const Item aboveCover{{-100, 230, 1000, 300}, {40, 20}};
    // Reaching out of the view past the cover, with a label of no width: every place costs
    // nothing, the first one above lies beyond everything, the first one below in the view.
    const Item rising{{180, 390, 40, 120}, {0, 20}};
    struct Case {
        const char* name;
        Item first;
        std::vector<Item> covers;
        Rect expected;
    } cases[] = {
        {"all places equal: the first above", target, {cover}, {180, 218, 40, 20}},
        {"more above: the first below, not a later one", target, {cover, aboveCover}, {180, 162, 40, 20}},
        // Eleven layers cost more than a place wholly outside the view; the first of those that
        // clear the covers, 11 rows up, wins and is clamped back into the view.
        {"all covered deeper than leaving the view",
         target,
         std::vector<Item>(11, cover),
         {180, 376, 40, 20}},
        {"all free: the first above, clamped, not the one below", rising, {cover}, {200, 376, 0, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Item> items{c.first};
        items.insert(items.end(), c.covers.begin(), c.covers.end());
        const auto frames = SelectionLabelLayout::layout(items, view);
        ASSERT_EQ(frames.size(), items.size());
        EXPECT_EQ(frames[0], c.expected);
        EXPECT_EQ(frames, literalLayout(items, view));
    }
}
