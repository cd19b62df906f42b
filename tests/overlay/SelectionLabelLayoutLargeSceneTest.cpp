#include <gtest/gtest.h>

#include <random>

#include "LiteralSelectionLayout.h"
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
        EXPECT_EQ(SelectionLabelLayout::layout(items, b), literal::selectionLabelLayout(items, b));
    }
}
