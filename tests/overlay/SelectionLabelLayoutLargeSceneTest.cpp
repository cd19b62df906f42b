#include <gtest/gtest.h>

#include <random>

#include "LiteralSelectionLabelLayout.h"
#include "overlay/SelectionLabelLayout.h"
#include "support/Printers.h"

using namespace kalbex;
using SelectionLabelLayout::Item;

TEST(SelectionLabelLayout, AgreesWithTheLiteralSearchOnLargeScenes) {
    // Hundreds of rectangles: crowded enough that most groups find no free place and take the
    // cheapest one, often outside the view; edges on the grid of the scale, so that the costs of
    // far-away candidates differ in their last bits.
    struct Scene {
        const char* name;
        Rect bounds;
        int count;
        double scale;
        double reach;  // how far rectangles may stick out of the view
    } scenes[] = {
        {"hundreds on a full-HD view", {0, 0, 1920, 1080}, 300, 1, 40},
        {"crowded on a 1.5x grid", {0, 0, 1280, 800}, 250, 1.5, 40},
        {"small crowded view", {0, 0, 420, 300}, 150, 1.5, 40},
        {"narrow view: groups wrap into rows", {0, 0, 260, 900}, 120, 2, 40},
        {"tall rectangles far out of the view", {0, 0, 1000, 700}, 150, 1.5, 2500},
        {"away from the origin", {-500, 300, 900, 500}, 150, 1.5, 200},
    };
    std::mt19937 random(23);
    for (const Scene& s : scenes) {
        auto at = [&](double lo, double hi) {
            return std::uniform_int_distribution<int>(static_cast<int>(lo * s.scale),
                                                      static_cast<int>(hi * s.scale))(random) /
                   s.scale;
        };
        auto pick = [&](int lo, int hi) {
            return static_cast<double>(std::uniform_int_distribution<int>(lo, hi)(random));
        };
        const Rect& b = s.bounds;
        std::vector<Item> items;
        for (int i = 0; i < s.count; ++i) {
            const double height = i % 10 == 0 ? at(1, s.reach + b.height) : at(1, 120);
            items.push_back({{at(b.minX() - 40, b.maxX() - 1), at(b.minY() - height + 1, b.maxY() - 1),
                              at(1, 200), height},
                             {pick(40, 110), pick(20, 24)}});
        }
        SCOPED_TRACE(s.name);
        EXPECT_EQ(SelectionLabelLayout::layout(items, b), test::literal::layout(items, b));
    }
}

TEST(SelectionLabelLayout, OverlapsAddUpInObstacleOrder) {
    // The first rectangle's label fits above or below, each place overlapping slivers of wide
    // rectangles further right; every other place is covered by the two rectangles on top and
    // at the bottom. Above the overlaps are 1 and 2^-52; below 1, 2^-53 and 2^-53, which added in
    // obstacle order round to exactly 1, so below wins. Added small ones first, they make 1 + 2^-52
    // and the tie would keep the label above.
    const double s26 = 0x1p-26;
    const double s27 = 0x1p-27;
    const Size label{40, 20};
    const std::vector<Item> items{
        {{100, 500, 40, 20}, label},    // its label: x 100 to 140, above y 528 to 548, below 472 to 492
        {{100, 556, 396, 540}, label},  // on top, 4 clear of the place above
        {{100, -96, 396, 560}, label},  // at the bottom, 4 clear of the place below
        {{143, 551, 453, 5}, label},    // above: 1 by 1 at its top right corner
        {{144 - s26, 552 - s26, 452 + s26, 4 + s26}, label},  // above: 2^-26 by 2^-26
        {{143, 464, 453, 5}, label},                          // below: 1 by 1 at its lower right corner
        {{144 - s27, 496 - s26, 452 + s27, s26}, label},      // below: 2^-27 wide, 2^-26 high
        {{144 - s26, 464, 452 + s26, 4 + s27}, label},        // below: 2^-26 wide, 2^-27 high
    };
    const Rect view(0, 0, 1000, 1000);
    const auto frames = SelectionLabelLayout::layout(items, view);
    EXPECT_EQ(frames.at(0), Rect(100, 472, 40, 20));
    EXPECT_EQ(frames, test::literal::layout(items, view));
}
