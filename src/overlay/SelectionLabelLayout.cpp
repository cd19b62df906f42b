#include "overlay/SelectionLabelLayout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>

namespace kalbex::SelectionLabelLayout {

namespace {

constexpr double gap = 8;
constexpr double margin = 4;
constexpr double outOfViewWeight = 10;

// A rectangle by its edges, so the cost loop does not recompute them.
struct Box {
    double x0, y0, x1, y1;
};

Box box(const Rect& r, double grow = 0) {
    return {r.minX() - grow, r.minY() - grow, r.maxX() + grow, r.maxY() + grow};
}

// Area of the overlap; touching or degenerate overlaps count nothing.
double overlapArea(const Box& a, const Box& b) {
    double h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    if (!(h > 0)) {
        return 0;
    }
    double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
    return w > 0 ? w * h : 0;
}

double clampStart(double v, double lo, double hi, double extent) {
    return std::min(std::max(v, lo + margin), std::max(lo + margin, hi - margin - extent));
}

}  // namespace

std::vector<Rect> layout(const std::vector<Item>& items, const Rect& bounds) {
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
            std::size_t j = groups.back().back();
            const Item& a = items[i];
            const Item& b = items[j];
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

    // The rectangles grown by the margin, then every label frame placed so far, grown alike.
    std::vector<Box> obstacles;
    obstacles.reserve(2 * n);
    for (const Item& item : items) {
        obstacles.push_back(box(item.selection, margin));
    }
    const Box view = box(bounds);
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
        };
        // Every term is non-negative, so once the sum reaches `limit` the candidate cannot win and
        // the rest need not be added.
        auto cost = [&](const std::vector<Rect>& frames, double limit) {
            double total = 0;
            for (const Rect& r : frames) {
                const Box f = box(r);
                // The frame's own area by the same edge arithmetic as the overlap, so a frame wholly
                // inside the view costs exactly 0 even on fractional coordinates.
                total += outOfViewWeight * (overlapArea(f, f) - overlapArea(f, view));
                for (const Box& b : obstacles) {
                    total += overlapArea(f, b);
                    if (total >= limit) {
                        return total;
                    }
                }
            }
            return total;
        };

        build(true, 0, best);
        double bestCost = cost(best, std::numeric_limits<double>::infinity());
        for (std::size_t a = 0; a <= n + 1 && bestCost > 0; ++a) {
            double offset = rowHeight * static_cast<double>(a);
            for (bool above : {true, false}) {
                if (a == 0 && above) {
                    continue;  // the starting candidate itself
                }
                build(above, offset, candidate);
                double c = cost(candidate, bestCost);
                if (c < bestCost) {
                    bestCost = c;
                    std::swap(best, candidate);
                }
            }
        }

        // The clamp comes after the search, so leaving the view still costs.
        std::size_t f = 0;
        for (const auto& row : rows) {
            for (std::size_t i : row) {
                Rect frame = best[f++];
                frame.y = clampStart(frame.y, bounds.minY(), bounds.maxY(), frame.height);
                result[i] = frame;
                obstacles.push_back(box(frame, margin));
            }
        }
    }
    return result;
}

}  // namespace kalbex::SelectionLabelLayout
