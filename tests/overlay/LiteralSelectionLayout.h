/*
 * Places one label per selection by a greedy search, group after group from left to right.
 * Neighbouring selections form a group, whose labels are wrapped into rows and moved as one block
 * above or below the group's union until the cheapest position is found. The groups share the
 * obstacle list: it starts with every selection and gains each label once placed, so earlier
 * groups constrain later ones and the order of the groups affects the result. Frames are returned
 * in the order of the input items.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <vector>

#include "core/Geometry.h"
#include "overlay/SelectionLabelLayout.h"

// The selection label layout read literally: every candidate of the search, each costed against
// every rectangle and every label placed before, in that order. Edges are computed as the layout
// computes them (each edge once from the rectangle, then grown), so the two agree to the last bit
// on any grid, not only where the arithmetic is exact.
namespace kalbex::literal {

inline std::vector<Rect> selectionLabelLayout(const std::vector<SelectionLabelLayout::Item>& items,
                                              const Rect& bounds) {
    constexpr double gap = 8;
    constexpr double margin = 4;
    constexpr double outOfViewWeight = 10;
    struct Box {
        double x0, y0, x1, y1;
    };
    auto box = [](const Rect& r, double grow) {
        return Box{r.minX() - grow, r.minY() - grow, r.maxX() + grow, r.maxY() + grow};
    };
    // Both sides must be positive before multiplying, or two negative gaps would give a positive
    // area for boxes that are apart.
    auto overlap = [](const Box& a, const Box& b) {
        double h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
        double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
        return h > 0 && w > 0 ? w * h : 0;
    };
    auto clampStart = [](double v, double lo, double hi, double extent) {
        return std::min(std::max(v, lo + margin), std::max(lo + margin, hi - margin - extent));
    };

    const std::size_t n = items.size();
    std::vector<Rect> result(n);
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Equal centres in x put the larger y first; items equal in both keep their input order, so
    // the grouping is deterministic.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        double ax = items[a].selection.midX();
        double bx = items[b].selection.midX();
        return ax != bx ? ax < bx : items[a].selection.midY() > items[b].selection.midY();
    });
    // A rectangle joins the group of the one before it in this order when both are close.
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t i : order) {
        if (!groups.empty()) {
            const auto& a = items[i];
            const auto& b = items[groups.back().back()];
            // The sort makes the x difference non-negative, so it needs no abs. Widths 60 and 40
            // join below a distance of 58. Only the last member is compared, so a chain of close
            // neighbours can grow much wider than that.
            if (a.selection.midX() - b.selection.midX() < (a.size.width + b.size.width) / 2 + gap &&
                std::abs(a.selection.midY() - b.selection.midY()) <
                    std::max(a.size.height, b.size.height) +
                        std::max(a.selection.standardized().height, b.selection.standardized().height) +
                        gap) {
                groups.back().push_back(i);
                continue;
            }
        }
        groups.push_back({i});
    }

    std::vector<Box> obstacles;
    for (const auto& item : items) {
        obstacles.push_back(box(item.selection, margin));
    }
    const Box view = box(bounds, 0);
    for (const auto& group : groups) {
        // Starting from a member keeps the union tight; an empty rectangle would stretch it to the
        // origin.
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
            // With bounds 200 wide and labels of 60, two fit (128), but a third would need 196
            // against a limit of 192 and opens a new row. A row's first label is taken whatever
            // its width, so no row stays empty and size() - 1 in build cannot wrap around.
            if (!rows.back().empty() && running + w + gap > bounds.width - gap) {
                rows.emplace_back();
                running = 0;
            }
            running += w + (rows.back().empty() ? 0 : gap);
            rows.back().push_back(i);
        }
        const double rowHeight = labelHeight + gap;

        // Row 0 lies nearest the union in both directions. Only x is clamped here; y may leave the
        // view so that cost can penalise it.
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
                const Box f = box(r, 0);
                // The area comes from the same edges as the overlap, so a frame wholly in view
                // adds exactly 0; width times height could leave a rounding residue and keep the
                // search from stopping.
                total += outOfViewWeight * (overlap(f, f) - overlap(f, view));
                for (const Box& b : obstacles) {
                    total += overlap(f, b);
                }
            }
            return total;
        };

        // Above, then below, each a row further out than the last; the first of the cheapest wins.
        std::vector<Rect> best = build(true, 0);
        double bestCost = cost(best);
        // Distance 0 above is costed again but cannot replace itself, as only a strictly lower
        // cost wins. Three items give at most five distances, 0 to 4.
        for (std::size_t a = 0; a <= n + 1 && bestCost > 0; ++a) {
            for (bool above : {true, false}) {
                std::vector<Rect> candidate = build(above, rowHeight * static_cast<double>(a));
                if (double c = cost(candidate); c < bestCost) {
                    bestCost = c;
                    best = candidate;
                }
            }
        }

        // Walks the frames in the order build made them: row by row, left to right.
        std::size_t f = 0;
        for (const auto& row : rows) {
            for (std::size_t i : row) {
                Rect frame = best[f++];
                // Clamping y only now can push a label back over an obstacle, a cost the search
                // did not count.
                frame.y = clampStart(frame.y, bounds.minY(), bounds.maxY(), frame.height);
                result[i] = frame;
                // Added after the group's search, so labels of one group are never costed against
                // each other.
                obstacles.push_back(box(frame, margin));
            }
        }
    }
    return result;
}

}  // namespace kalbex::literal
