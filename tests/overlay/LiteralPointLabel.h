/*
 * Finds a spot for one label near an anchor by trying positions in a fixed order and returning the
 * first free one. The preferred spot comes first, then spots beside the protected rectangles that
 * block it, then growing steps in six directions. Candidates are clamped into the bounds before
 * they are tested, and the clamped preferred spot is the answer when none is free.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/Geometry.h"
#include "overlay/DimensionLabel.h"

// The point-label rule read literally: every candidate in order, each checked against every
// protected rectangle and every placed label. The real placement must always agree with it.
namespace kalbex::literal {

inline Rect placePointLabel(LabelKind kind, std::optional<Point> cursor, const std::vector<Rect>& placed,
                            const std::vector<Rect>& protectedRects, Size size, Point anchor,
                            const Rect& bounds) {
    constexpr double inset = 4;
    constexpr double spacing = 5;
    constexpr double cursorSquare = 26;
    const double w = size.width;
    const double h = size.height;
    const Point p = kind == LabelKind::horizontal ? Point{anchor.x - w / 2, anchor.y + spacing}
                                                  : Point{anchor.x + spacing, anchor.y - h / 2};
    // The lower limit wins when the label is too large: in bounds from 0 to 100, a width of 98
    // gives an upper limit of -2, so x becomes 4.
    auto clamped = [&](double x, double y) {
        double lx = bounds.minX() + inset;
        double ly = bounds.minY() + inset;
        return Rect(std::min(std::max(x, lx), std::max(lx, bounds.maxX() - w - inset)),
                    std::min(std::max(y, ly), std::max(ly, bounds.maxY() - h - inset)), w, h);
    };
    // Strict comparisons let rectangles exactly `spacing` apart pass, which the candidates set
    // beside a protected rectangle rely on.
    auto blocks = [&](const Rect& f, const Rect& r) {
        return f.minX() < r.maxX() + spacing && r.minX() - spacing < f.maxX() &&
               f.minY() < r.maxY() + spacing && r.minY() - spacing < f.maxY();
    };
    auto isFree = [&](const Rect& f) {
        if (cursor && f.intersects({cursor->x - cursorSquare / 2, cursor->y - cursorSquare / 2, cursorSquare,
                                    cursorSquare})) {
            return false;
        }
        return std::none_of(protectedRects.begin(), protectedRects.end(),
                            [&](const Rect& r) { return blocks(f, r); }) &&
               std::none_of(placed.begin(), placed.end(), [&](const Rect& r) { return blocks(f, r); });
    };

    const Rect preferred = clamped(p.x, p.y);
    if (isFree(preferred)) {
        return preferred;
    }
    for (const Rect& r : protectedRects) {
        if (!blocks(preferred, r)) {
            continue;
        }
        for (Point o : {Point{p.x, r.maxY() + spacing}, Point{p.x, r.minY() - spacing - h},
                        Point{r.maxX() + spacing, p.y}, Point{r.minX() - spacing - w, p.y}}) {
            if (Rect f = clamped(o.x, o.y); isFree(f)) {
                return f;
            }
        }
    }
    // Step 0 would be the preferred spot again. A label 20 high moves 25 per step, just enough to
    // clear a label of its own size one step back.
    for (std::size_t i = 1; i <= placed.size() + 3; ++i) {
        const double dy = (h + spacing) * static_cast<double>(i);
        const double dx = (w + spacing) * static_cast<double>(i);
        for (Point o :
             {Point{0, dy}, Point{0, -dy}, Point{dx, 0}, Point{-dx, 0}, Point{dx, dy}, Point{-dx, -dy}}) {
            if (Rect f = clamped(p.x + o.x, p.y + o.y); isFree(f)) {
                return f;
            }
        }
    }
    return preferred;
}

}  // namespace kalbex::literal
