#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "PlainSelectionLabelLayout.h"
#include "overlay/SelectionLabelLayout.h"
#include "support/Printers.h"

using namespace kalbex;
using SelectionLabelLayout::Item;

namespace plain = kalbex::test::plain;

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
        EXPECT_EQ(SelectionLabelLayout::layout(items, bounds), plain::layout(items, bounds));
    }
}
