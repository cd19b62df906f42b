#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>

#include "core/Geometry.h"
#include "overlay/SelectionLabelLayout.h"

// The selection label layout read literally: every candidate of the search, each costed in full
// against every rectangle and every label placed before, in that order. The real layout stops
// costing a candidate once it cannot win; the two must always agree. Shared by the unit tests and
// the fuzz target.
namespace kalbex::test::literal {

using SelectionLabelLayout::Item;

// How the costs are worked out. They differ only in the last bits, where sums are not exact.
enum class Arithmetic {
    // As the layout does it: each edge once from the rectangle, then grown, and an area from the
    // edges. Agrees with the layout to the last bit on any grid.
    edges,
    // Rectangles grown as rectangles (then edges from origin plus size) and a label's area as width
    // times height. Agrees with the layout only where every sum is exact, such as on the
    // whole-point grid.
    rectangles,
};

namespace detail {

inline constexpr double gap = 8;
inline constexpr double margin = 4;
inline constexpr double outOfViewWeight = 10;

struct Box {
    double x0, y0, x1, y1;
};

// Area of the overlap; touching or degenerate overlaps count nothing.
inline double overlap(const Box& a, const Box& b) {
    double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
    double h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    return w > 0 && h > 0 ? w * h : 0;
}

inline Box box(const Rect& r, double grow, Arithmetic arithmetic) {
    if (arithmetic == Arithmetic::edges) {
        return {r.minX() - grow, r.minY() - grow, r.maxX() + grow, r.maxY() + grow};
    }
    const Rect s = r.standardized();
    const Rect g(s.minX() - grow, s.minY() - grow, s.width + 2 * grow, s.height + 2 * grow);
    return {g.minX(), g.minY(), g.maxX(), g.maxY()};
}

inline double clampStart(double v, double lo, double hi, double extent) {
    return std::min(std::max(v, lo + margin), std::max(lo + margin, hi - margin - extent));
}

}  // namespace detail

inline std::vector<Rect> layout(const std::vector<Item>& items, const Rect& bounds,
                                Arithmetic arithmetic = Arithmetic::edges) {
    using namespace detail;
    const std::size_t n = items.size();
    std::vector<Rect> result(n);

    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        double ax = items[a].selection.midX();
        double bx = items[b].selection.midX();
        if (ax != bx) {
            return ax < bx;
        }
        // Higher on screen first; y grows upwards.
        return items[a].selection.midY() > items[b].selection.midY();
    });

    // A rectangle joins the group of the one before it in this order when both are close.
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t i : order) {
        if (!groups.empty()) {
            const Item& a = items[i];
            const Item& b = items[groups.back().back()];
            bool closeX = a.selection.midX() - b.selection.midX() < (a.size.width + b.size.width) / 2 + gap;
            bool closeY = std::abs(a.selection.midY() - b.selection.midY()) <
                          std::max(a.size.height, b.size.height) +
                              std::max(a.selection.standardized().height, b.selection.standardized().height) +
                              gap;
            if (closeX && closeY) {
                groups.back().push_back(i);
                continue;
            }
        }
        groups.push_back({i});
    }

    // The rectangles, then each label as it is placed.
    std::vector<Box> obstacles;
    for (const Item& item : items) {
        obstacles.push_back(box(item.selection, margin, arithmetic));
    }
    // Labels and the view keep their own edges either way: neither is grown.
    const Box view = box(bounds, 0, Arithmetic::edges);

    for (const auto& group : groups) {
        Rect u = items[group.front()].selection.standardized();
        double labelHeight = 0;
        for (std::size_t i : group) {
            const Rect& s = items[i].selection;
            double x0 = std::min(u.minX(), s.minX());
            double y0 = std::min(u.minY(), s.minY());
            u = {x0, y0, std::max(u.maxX(), s.maxX()) - x0, std::max(u.maxY(), s.maxY()) - y0};
            labelHeight = std::max(labelHeight, items[i].size.height);
        }

        std::vector<std::vector<std::size_t>> rows(1);
        double running = 0;
        for (std::size_t i : group) {
            double w = items[i].size.width;
            if (!rows.back().empty() && running + w + gap > bounds.width - gap) {
                rows.emplace_back();
                running = 0;
            }
            running += w + (rows.back().empty() ? 0 : gap);
            rows.back().push_back(i);
        }
        const double rowHeight = labelHeight + gap;

        // Frames in row order, left to right.
        auto build = [&](bool above, double offset) {
            std::vector<Rect> frames;
            for (std::size_t k = 0; k < rows.size(); ++k) {
                double rowWidth = gap * static_cast<double>(rows[k].size() - 1);
                for (std::size_t i : rows[k]) {
                    rowWidth += items[i].size.width;
                }
                double x = clampStart(u.midX() - rowWidth / 2, bounds.minX(), bounds.maxX(), rowWidth);
                for (std::size_t i : rows[k]) {
                    Size sz = items[i].size;
                    double y = above
                                   ? u.maxY() + gap + rowHeight * static_cast<double>(k) + offset
                                   : u.minY() - gap - sz.height - rowHeight * static_cast<double>(k) - offset;
                    frames.emplace_back(x, y, sz.width, sz.height);
                    x += sz.width + gap;
                }
            }
            return frames;
        };
        auto cost = [&](const std::vector<Rect>& frames) {
            double total = 0;
            for (const Rect& r : frames) {
                const Box f = box(r, 0, Arithmetic::edges);
                const double area = arithmetic == Arithmetic::edges ? overlap(f, f) : r.width * r.height;
                total += outOfViewWeight * (area - overlap(f, view));
                for (const Box& b : obstacles) {
                    total += overlap(f, b);
                }
            }
            return total;
        };

        // Above, then below, each a row further out than the last; the first of the cheapest wins.
        // Rounded rectangle sums can cost a little below nothing: only nothing itself ends it.
        std::vector<Rect> best = build(true, 0);
        double bestCost = cost(best);
        for (std::size_t a = 0; a <= n + 1; ++a) {
            for (bool above : {true, false}) {
                std::vector<Rect> candidate = build(above, rowHeight * static_cast<double>(a));
                if (double c = cost(candidate); c < bestCost) {
                    bestCost = c;
                    best = std::move(candidate);
                }
            }
            if (bestCost == 0) {
                break;
            }
        }

        // The clamp comes after the search, so leaving the view still costs.
        std::size_t f = 0;
        for (const auto& row : rows) {
            for (std::size_t i : row) {
                Rect frame = best[f++];
                frame.y = clampStart(frame.y, bounds.minY(), bounds.maxY(), frame.height);
                result[i] = frame;
                obstacles.push_back(box(frame, margin, arithmetic));
            }
        }
    }
    return result;
}

}  // namespace kalbex::test::literal
