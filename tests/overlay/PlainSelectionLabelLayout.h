/*
 * Places one label for each selection rectangle by trying positions and keeping the cheapest.
 * Items are sorted by their middle x and chained into groups, and the labels of a group are split
 * into rows. These rows are tried above and below the group's union at growing distances, paying
 * for area outside the view and for overlaps with selections and earlier labels. The winner is
 * clamped into the view and added to `placed`, so later groups work around it without moving it.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>

#include "overlay/SelectionLabelLayout.h"

// The layout read literally: every candidate costed in full, every step of the search taken. The
// real one stops costing a candidate once it cannot win; both must always agree. Shared by the unit
// tests and the fuzz target.
namespace kalbex::test::plain {

using SelectionLabelLayout::Item;

namespace detail {

inline constexpr double gap = 8;
inline constexpr double margin = 4;
// A unit of label area outside the view costs as much as ten units of overlap.
inline constexpr double outOfViewWeight = 10;

inline double area(const Rect& r) {
    return r.width * r.height;
}

// Area of the overlap; touching or degenerate overlaps count nothing.
inline double overlapArea(const Rect& a, const Rect& b) {
    double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    return w > 0 && h > 0 ? w * h : 0;
}

inline Rect grown(const Rect& r, double d) {
    return {r.minX() - d, r.minY() - d, r.width + 2 * d, r.height + 2 * d};
}

inline double clampStart(double v, double lo, double hi, double extent) {
    // If the extent does not fit between the margins, the low end wins and the high end overruns:
    // from 0 to 100, an extent of 98 starts at 4.
    return std::min(std::max(v, lo + margin), std::max(lo + margin, hi - margin - extent));
}

}  // namespace detail

inline std::vector<Rect> layout(const std::vector<Item>& items, const Rect& bounds) {
    using namespace detail;
    const std::size_t n = items.size();
    std::vector<Rect> result(n);
    if (n == 0) {
        return result;
    }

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

    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t i : order) {
        if (!groups.empty()) {
            // Only the latest member of the latest group is compared, so a group is a chain whose
            // ends may lie far apart.
            std::size_t j = groups.back().back();
            const Item& a = items[i];
            const Item& b = items[j];
            // No absolute value is needed here, because the sort puts the larger middle x second.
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

    std::vector<Rect> placed;
    placed.reserve(n);
    std::vector<std::vector<std::size_t>> rows;
    std::vector<Rect> candidate;
    std::vector<Rect> best;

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

        rows.clear();
        rows.emplace_back();
        double running = 0;
        for (std::size_t i : group) {
            double w = items[i].size.width;
            // The first label of a row is accepted whatever its width, so no row stays empty and
            // `size() - 1` in build() cannot wrap around. In a view 200 wide, two labels of 120
            // need 248, more than the 192 allowed, and take two rows.
            if (!rows.back().empty() && running + w + gap > bounds.width - gap) {
                rows.emplace_back();
                running = 0;
            }
            running += w + (rows.back().empty() ? 0 : gap);
            rows.back().push_back(i);
        }
        const double rowHeight = labelHeight + gap;

        // Frames in row order, left to right.
        auto build = [&](bool above, double offset, std::vector<Rect>& frames) {
            frames.clear();
            for (std::size_t k = 0; k < rows.size(); ++k) {
                double rowWidth = gap * static_cast<double>(rows[k].size() - 1);
                for (std::size_t i : rows[k]) {
                    rowWidth += items[i].size.width;
                }
                // The row is clamped sideways as a whole before it is costed, unlike its height,
                // which is clamped only after the search.
                double x = clampStart(u.midX() - rowWidth / 2, bounds.minX(), bounds.maxX(), rowWidth);
                for (std::size_t i : rows[k]) {
                    Size sz = items[i].size;
                    // Labels in a row share their lower edge above the union and their upper edge
                    // below it, so the gap to the union is the same for different label heights.
                    double y = above
                                   ? u.maxY() + gap + rowHeight * static_cast<double>(k) + offset
                                   : u.minY() - gap - sz.height - rowHeight * static_cast<double>(k) - offset;
                    frames.emplace_back(x, y, sz.width, sz.height);
                    x += sz.width + gap;
                }
            }
        };
        auto cost = [&](const std::vector<Rect>& frames) {
            // The order of these additions is part of the result: with fractional coordinates
            // another order can round differently and let another candidate win.
            double total = 0;
            for (const Rect& f : frames) {
                total += outOfViewWeight * (area(f) - overlapArea(f, bounds));
                for (const Item& item : items) {
                    total += overlapArea(f, grown(item.selection.standardized(), margin));
                }
                for (const Rect& p : placed) {
                    total += overlapArea(f, grown(p, margin));
                }
            }
            return total;
        };

        // The first place above is the starting best. The loop costs it again at offset 0, which
        // changes nothing because an equal cost does not replace it.
        build(true, 0, best);
        double bestCost = cost(best);
        for (std::size_t a = 0; a <= n + 1; ++a) {
            double offset = rowHeight * static_cast<double>(a);
            for (bool above : {true, false}) {
                build(above, offset, candidate);
                double c = cost(candidate);
                // The strict comparison keeps the earliest of equal candidates: nearer before
                // farther, and above before below.
                if (c < bestCost) {
                    bestCost = c;
                    std::swap(best, candidate);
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
                // For example, take a view 60 high, a selection from y 21 to 41 and a 60 by 20
                // label. Above, 9 units stick out and cost 9 × 60 × 10 = 5400; below, 7 stick out
                // and cost 4200. Below wins at y -7 and is moved to 4.
                frame.y = clampStart(frame.y, bounds.minY(), bounds.maxY(), frame.height);
                result[i] = frame;
                // Later groups must avoid the place where the label really ends up, so the clamped
                // frame is stored.
                placed.push_back(frame);
            }
        }
    }
    return result;
}

}  // namespace kalbex::test::plain
