#pragma once

#include <vector>

#include "core/Geometry.h"

namespace kalbex::SelectionLabelLayout {

// The label of one measured rectangle, both in view coordinates (y up).
struct Item {
    Rect selection;
    Size size;
    friend bool operator==(const Item&, const Item&) = default;
};

// One frame per item, in item order. Nearby rectangles share rows of labels above or below them;
// each group takes the cheapest of a fixed family of placements, judged by how much it covers of
// the rectangles, of earlier groups' labels and of the space outside bounds.
std::vector<Rect> layout(const std::vector<Item>& items, const Rect& bounds);

}  // namespace kalbex::SelectionLabelLayout
