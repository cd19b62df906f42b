// Label placement over random scenes: the selection labels' layout against its literal search
// (tests/overlay/LiteralSelectionLabelLayout.h, shared with the unit tests), and both placements
// against what holds whatever the scene: one frame of the label's size per item, inside the view when
// the labels fit in it with the 4-point margin, the same frames moved along when the whole scene
// moves, and for the layout the same frames whatever order the rectangles come in.
//
// Scenes are on the whole-point grid, where every sum the placements make is exact, so frames must
// agree to the last bit. Flag 4 puts them on a grid of thirds (a 1.5x display) instead, where only the
// properties that need no exact arithmetic are checked.
//
// Input: flags (1 vertical point label, 2 with a cursor, 4 thirds), the view (x, y signed; width,
// height in fours), a shift for the moved copy (two signed bytes), the item count, six bytes an item
// (x, y in twos, signed width and height, label width and height), then the point label: anchor,
// cursor, size, then counts of placed and protected rectangles and four bytes each.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "FuzzInput.h"
#include "overlay/DimensionLabel.h"
#include "overlay/LiteralSelectionLabelLayout.h"
#include "overlay/SelectionLabelLayout.h"

using namespace kalbex;
using fuzz::require;
using SelectionLabelLayout::Item;

namespace {

// Inside `bounds` with the placements' margin, up to rounding on the grid of thirds.
bool insideWithMargin(const Rect& frame, const Rect& bounds, double margin) {
    const double e = 1e-9 * (1 + std::abs(bounds.maxX()) + std::abs(bounds.maxY()));
    return frame.minX() >= bounds.minX() + margin - e && frame.maxX() <= bounds.maxX() - margin + e &&
           frame.minY() >= bounds.minY() + margin - e && frame.maxY() <= bounds.maxY() - margin + e;
}

Rect moved(const Rect& r, double dx, double dy) {
    return r.offsetBy(dx, dy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    const std::uint8_t flags = in.byte();
    const double unit = flags & 4 ? 1 / 3.0 : 1;
    const bool exact = unit == 1;
    auto coordinate = [&](double v) { return v * unit; };

    const Rect bounds(coordinate(in.signedByte()), coordinate(in.signedByte()), coordinate(in.byte() * 4.0),
                      coordinate(in.byte() * 4.0));
    const double dx = in.signedByte();
    const double dy = in.signedByte();

    std::vector<Item> items(in.byte() % 13);
    for (Item& item : items) {
        const double x = coordinate(in.byte() * 2.0 - 50);
        const double y = coordinate(in.byte() * 2.0 - 50);
        const double w = coordinate(in.signedByte());
        const double h = coordinate(in.signedByte());
        item = {{x, y, w, h}, {coordinate(in.byte()), coordinate(in.byte() % 48)}};
    }

    const std::vector<Rect> frames = SelectionLabelLayout::layout(items, bounds);
    require(frames.size() == items.size(), "not one frame per item");
    bool fits = true;
    for (std::size_t i = 0; i < items.size(); ++i) {
        require(frames[i].size() == items[i].size, "a frame is not its label's size");
        fits = fits && items[i].size.width <= bounds.width - 8 && items[i].size.height <= bounds.height - 8;
    }
    if (fits) {
        for (const Rect& frame : frames) {
            require(insideWithMargin(frame, bounds, 4), "a label that fits left the view");
        }
    }
    if (exact) {
        require(frames == test::literal::layout(items, bounds, test::literal::Arithmetic::rectangles),
                "differs from the literal search");

        std::vector<Item> shifted = items;
        for (Item& item : shifted) {
            item.selection = moved(item.selection, dx, dy);
        }
        std::vector<Rect> expected;
        for (const Rect& frame : frames) {
            expected.push_back(moved(frame, dx, dy));
        }
        require(SelectionLabelLayout::layout(shifted, moved(bounds, dx, dy)) == expected,
                "moving the scene did not move the labels alike");

        // Rectangles that share a centre are ordered by their place in the list, so only scenes
        // without such pairs must not depend on it.
        bool distinctCentres = true;
        for (std::size_t i = 0; i < items.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                distinctCentres =
                    distinctCentres && items[i].selection.center() != items[j].selection.center();
            }
        }
        if (distinctCentres) {
            std::vector<Item> reversed(items.rbegin(), items.rend());
            std::vector<Rect> reversedFrames = SelectionLabelLayout::layout(reversed, bounds);
            std::reverse(reversedFrames.begin(), reversedFrames.end());
            require(reversedFrames == frames, "the order of the rectangles changed their labels");
        }
    }

    // A point label (distance spans, guides).
    const LabelKind kind = flags & 1 ? LabelKind::vertical : LabelKind::horizontal;
    const Point anchor{coordinate(in.byte() * 2.0 - 50), coordinate(in.byte() * 2.0 - 50)};
    std::optional<Point> cursor;
    const Point cursorAt{coordinate(in.byte() * 2.0 - 50), coordinate(in.byte() * 2.0 - 50)};
    if (flags & 2) {
        cursor = cursorAt;
    }
    const Size labelSize{coordinate(in.byte()), coordinate(in.byte() % 48)};
    std::vector<Rect> placed(in.byte() % 6);
    std::vector<Rect> protectedRects(in.byte() % 6);
    for (auto* list : {&placed, &protectedRects}) {
        for (Rect& r : *list) {
            r = Rect(coordinate(in.byte() * 2.0 - 50), coordinate(in.byte() * 2.0 - 50),
                     coordinate(in.byte()), coordinate(in.byte()));
        }
    }
    const Rect frame = placePointLabel(kind, cursor, placed, protectedRects, labelSize, anchor, bounds);
    require(frame.size() == labelSize, "the point label is not its size");
    if (labelSize.width <= bounds.width - 8 && labelSize.height <= bounds.height - 8) {
        require(insideWithMargin(frame, bounds, 4), "a point label that fits left the view");
    }
    if (exact) {
        std::vector<Rect> placedMoved;
        std::vector<Rect> protectedMoved;
        for (const Rect& r : placed) {
            placedMoved.push_back(moved(r, dx, dy));
        }
        for (const Rect& r : protectedRects) {
            protectedMoved.push_back(moved(r, dx, dy));
        }
        std::optional<Point> cursorMoved;
        if (cursor) {
            cursorMoved = Point{cursor->x + dx, cursor->y + dy};
        }
        const Rect again = placePointLabel(kind, cursorMoved, placedMoved, protectedMoved, labelSize,
                                           {anchor.x + dx, anchor.y + dy}, moved(bounds, dx, dy));
        require(again == moved(frame, dx, dy), "moving the scene did not move the point label alike");
    }
    return 0;
}
