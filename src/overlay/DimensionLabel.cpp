/*
 * Sizes dimension labels, lays out their parts and finds places for labels that belong to a point.
 * placePointLabel clamps each candidate frame into the view and takes the first one clear of the
 * cursor and the obstacles: the preferred place, then places beside the protected rectangles in
 * the way, then rings further out. PointLabelObstacles holds protected rectangles and placed
 * labels already grown by the spacing, so a plain overlap test also enforces the distance. Callers
 * add each label after placing it, or later labels will not avoid it.
 */
#include "overlay/DimensionLabel.h"

#include <algorithm>
#include <cmath>

namespace kalbex {

namespace {

constexpr double badgeOverhang = 4;
constexpr double capsuleHeight = 20;
// Split by labelParts into 6 before the text and 7 after it; the badge adds its overhang on the
// right.
constexpr double textPadding = 13;
constexpr double viewInset = 4;
constexpr double spacing = PointLabelObstacles::distance;
// Side of the square kept free around the cursor, which reaches 13 in each direction.
constexpr double cursorSquare = 26;

// r grown by `spacing` on every side. The grown edges are r's edges plus or minus the spacing, so a
// frame placed exactly that far beyond an edge only touches, whatever the rounding of r's size.
Box grown(const Rect& r) {
    return {r.minX() - spacing, r.minY() - spacing, r.maxX() + spacing, r.maxY() + spacing};
}

// The comparisons are strict, so touching is allowed: a rectangle ending at 100 grows to 105, and
// a label starting at 105 does not overlap it.
bool overlaps(const Rect& f, const Box& b) {
    return f.minX() < b.x1 && b.x0 < f.maxX() && f.minY() < b.y1 && b.y0 < f.maxY();
}

Box edges(const Rect& f) {
    return {f.minX(), f.minY(), f.maxX(), f.maxY()};
}

std::vector<Box> grownAll(const std::vector<Rect>& rects) {
    std::vector<Box> out;
    out.reserve(rects.size());
    for (const Rect& r : rects) {
        out.push_back(grown(r));
    }
    return out;
}

}  // namespace

// A text 50.2 wide rounds up to 51, giving 64 × 20 without a badge and 72 × 24 with one. The
// overhang counts twice in the width: once inside the capsule, once beyond it.
Size labelSize(Size text, bool hasSourceIcon) {
    double e = hasSourceIcon ? badgeOverhang : 0;
    return {std::ceil(text.width) + textPadding + 2 * e, capsuleHeight + e};
}

Size labelSize(const TextMeasuring& measuring, std::string_view text, bool hasSourceIcon) {
    return labelSize(measuring.naturalSize(text), hasSourceIcon);
}

// Undoes the sum in labelSize, so both must change together. For a 72 × 24 label with a badge the
// capsule is 68 wide and the text gets 68 - 13 - 4 = 51. The badge spans 58 to 72 across and 10 to
// 24 up, ending at the label's upper-right corner.
LabelParts labelParts(Size label, bool hasSourceIcon, double textHeight) {
    double e = hasSourceIcon ? badgeOverhang : 0;
    double g = label.width - e;
    return {
        {0, 0, g, capsuleHeight},
        {g - 10, 10, 14, 14},
        {6, (capsuleHeight - textHeight) / 2, g - textPadding - e, textHeight},
    };
}

std::string labelToolTip(bool hasSource, bool approximate) {
    if (!hasSource) {
        return {};
    }
    if (approximate) {
        return "Figma canvas pixels. Pixel estimates use available image precision; selected-layer "
               "dimensions come from Figma.";
    }
    return "Figma canvas pixels.";
}

PointLabelObstacles::PointLabelObstacles(const std::vector<Rect>& protectedRects, const Rect& bounds,
                                         std::size_t placedHint) {
    const Box view = edges(bounds);
    protectedBoxes_ = grownAll(protectedRects);
    // The ids the grid reports are used as indexes into protectedBoxes_, so that vector keeps its
    // order and is filled first.
    protected_.reset(view, protectedRects.size(), protectedBoxes_);
    placed_.reset(view, placedHint, {});
}

void PointLabelObstacles::addPlaced(const Rect& frame) {
    placed_.insert(static_cast<std::uint32_t>(placedCount_++), grown(frame));
}

bool PointLabelObstacles::blocked(const Rect& f) const {
    // Returning false ends the query at the first overlap, and the query's own false result then
    // means blocked.
    auto clear = [&](std::uint32_t, const Box& b) { return !overlaps(f, b); };
    const Box q = edges(f);
    return !protected_.query(q, clear) || !placed_.query(q, clear);
}

void PointLabelObstacles::blockingProtected(const Rect& f, std::vector<std::uint32_t>& out) const {
    out.clear();
    protected_.query(edges(f), [&](std::uint32_t id, const Box& b) {
        if (overlaps(f, b)) {
            out.push_back(id);
        }
        return true;
    });
    // Sorting by id restores the order of the rectangles, which decides which one placePointLabel
    // tries first.
    std::sort(out.begin(), out.end());
}

// Builds fresh obstacle grids on every call. To place many labels, keep one PointLabelObstacles,
// add each frame to it and use the other overload.
Rect placePointLabel(LabelKind kind, std::optional<Point> cursor, const std::vector<Rect>& placed,
                     const std::vector<Rect>& protectedRects, Size size, Point anchor, const Rect& bounds) {
    PointLabelObstacles obstacles(protectedRects, bounds, placed.size());
    for (const Rect& r : placed) {
        obstacles.addPlaced(r);
    }
    return placePointLabel(kind, cursor, obstacles, size, anchor, bounds);
}

Rect placePointLabel(LabelKind kind, std::optional<Point> cursor, const PointLabelObstacles& obstacles,
                     Size size, Point anchor, const Rect& bounds) {
    const double w = size.width;
    const double h = size.height;
    // A 60 × 20 horizontal label at anchor (100, 100) wants its lower-left corner at (70, 105); a
    // vertical one at (105, 90).
    const Point p = kind == LabelKind::horizontal ? Point{anchor.x - w / 2, anchor.y + spacing}
                                                  : Point{anchor.x + spacing, anchor.y - h / 2};

    // Too large for the view: the lower-left inset edge wins.
    const double lx = bounds.minX() + viewInset;
    const double ly = bounds.minY() + viewInset;
    // With a view from 0 to 100 and a label 120 wide, the upper limit would be -24; max raises it
    // to the lower limit 4, so both clamps agree.
    const double hx = std::max(lx, bounds.maxX() - w - viewInset);
    const double hy = std::max(ly, bounds.maxY() - h - viewInset);
    auto clamped = [&](double x, double y) {
        return Rect(std::min(std::max(x, lx), hx), std::min(std::max(y, ly), hy), w, h);
    };
    auto isFree = [&](const Rect& f) {
        if (cursor && f.intersects({cursor->x - cursorSquare / 2, cursor->y - cursorSquare / 2, cursorSquare,
                                    cursorSquare})) {
            return false;
        }
        return !obstacles.blocked(f);
    };

    const Rect preferred = clamped(p.x, p.y);
    if (isFree(preferred)) {
        return preferred;
    }

    // Beside each protected rectangle in the way, in their order: the grown edges are exactly
    // spacing beyond the rectangle's.
    std::vector<std::uint32_t> blocking;
    obstacles.blockingProtected(preferred, blocking);
    for (std::uint32_t id : blocking) {
        const Box& r = obstacles.protectedBox(id);
        // Above, below, right, then left. Clamping may push a candidate back over the rectangle,
        // so each is tested again.
        const Point sides[] = {
            {p.x, r.y1},
            {p.x, r.y0 - h},
            {r.x1, p.y},
            {r.x0 - w, p.y},
        };
        for (Point o : sides) {
            Rect f = clamped(o.x, o.y);
            if (isFree(f)) {
                return f;
            }
        }
    }

    // Rings further and further out. Once every offset is pushed against the view's edges the
    // places repeat, and none of them was free.
    const std::size_t rings = obstacles.placedCount() + 3;
    // Steps grow with the label: for one of 60 × 20, ring 2 tries 50 up or down, 130 sideways, and
    // two of the diagonals.
    for (std::size_t i = 1; i <= rings; ++i) {
        const double dy = (h + spacing) * static_cast<double>(i);
        const double dx = (w + spacing) * static_cast<double>(i);
        const Point offsets[] = {{0, dy}, {0, -dy}, {dx, 0}, {-dx, 0}, {dx, dy}, {-dx, -dy}};
        for (Point o : offsets) {
            Rect f = clamped(p.x + o.x, p.y + o.y);
            if (isFree(f)) {
                return f;
            }
        }
        if (p.x + dx >= hx && p.x + -dx <= lx && p.y + dy >= hy && p.y + -dy <= ly) {
            break;
        }
    }
    // Nothing was free, so the label goes to its preferred place and overlaps something there.
    return preferred;
}

}  // namespace kalbex
