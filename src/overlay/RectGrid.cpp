/*
 * Lays out the grid and files boxes for the query in the header. reset sorts its boxes by cell
 * into one flat array, while insert chains later ones through a second array. Both also update
 * bounds per column, which highestTop and lowestBottom read without visiting cells. reset has to
 * come first, since the arrays are empty until then, and it drops whatever was filed before.
 */
#include "overlay/RectGrid.h"

#include <cmath>
#include <limits>

namespace kalbex {

namespace {

constexpr int maxCellsPerAxis = 512;

int cellCount(double extent, double side) {
    if (!(extent > 0) || !(side > 0)) {
        return 1;
    }
    return static_cast<int>(std::clamp(std::ceil(extent / side), 1.0, double{maxCellsPerAxis}));
}

// Truncated cell index, folded onto the border cells; monotonic in v, so a box and any box it meets
// always share a cell.
int cellIndex(double v, double origin, double perUnit, int count) {
    double t = (v - origin) * perUnit;
    // Both range checks come before the cast, as converting a double that does not fit an int is
    // undefined.
    if (!(t > 0)) {
        return 0;
    }
    if (t >= count) {
        return count - 1;
    }
    return static_cast<int>(t);
}

}  // namespace

void RectGrid::reset(const Box& area, std::size_t cells, const std::vector<Box>& boxes) {
    const double width = area.x1 - area.x0;
    const double height = area.y1 - area.y0;
    const double n = static_cast<double>(std::max<std::size_t>(cells, 1));
    if (width > 0 && height > 0) {
        // Square cells: 200 x 100 with 50 cells gives side 20, so 10 columns and 5 rows.
        const double side = std::sqrt(width * height / n);
        columns_ = cellCount(width, side);
        rows_ = cellCount(height, side);
    } else {
        // A flat area has no square cells, so only the axis with an extent is divided.
        columns_ = width > 0 ? cellCount(width, width / n) : 1;
        rows_ = height > 0 ? cellCount(height, height / n) : 1;
    }
    x0_ = area.x0;
    y0_ = area.y0;
    // A scale of 0 sends every coordinate on a flat axis to cell 0.
    columnsPerUnit_ = width > 0 ? columns_ / width : 0;
    rowsPerUnit_ = height > 0 ? rows_ / height : 0;
    const auto cellTotal = static_cast<std::size_t>(columns_ * rows_);
    heads_.assign(cellTotal, -1);
    added_.clear();
    highestTop_.assign(static_cast<std::size_t>(columns_), std::numeric_limits<double>::lowest());
    lowestBottom_.assign(static_cast<std::size_t>(columns_), std::numeric_limits<double>::max());

    // Which of a cell's four parts a box goes to: starting in the cell's column only, in both, in
    // its row only, in neither.
    auto part = [](const Span& s, int c, int r) -> std::size_t {
        // "Both" lies between the two "only" parts so that each read is contiguous: past its first
        // cell, a query takes parts 0 and 1 along its first row, 1 and 2 up its first column, and
        // 1 elsewhere.
        return c == s.c0 ? (r == s.r0 ? 1 : 0) : (r == s.r0 ? 2 : 3);
    };
    // Counted, then filed cell by cell.
    split_.assign(4 * cellTotal + 1, 0);
    for (const Box& b : boxes) {
        const Span s = span(b);
        for (int r = s.r0; r <= s.r1; ++r) {
            for (int c = s.c0; c <= s.c1; ++c) {
                // Counted one slot late, so the running sum below turns each slot into the start
                // of its part.
                ++split_[4 * cell(c, r) + part(s, c, r) + 1];
            }
        }
        extend(s.c0, s.c1, b);
    }
    for (std::size_t i = 1; i < split_.size(); ++i) {
        split_[i] += split_[i - 1];
    }
    fixed_.resize(split_.back());
    // Write positions advance in a copy, because queries need the starts in split_ intact.
    std::vector<std::uint32_t> fill(split_.begin(), split_.end() - 1);
    for (std::size_t id = 0; id < boxes.size(); ++id) {
        const Span s = span(boxes[id]);
        for (int r = s.r0; r <= s.r1; ++r) {
            for (int c = s.c0; c <= s.c1; ++c) {
                fixed_[fill[4 * cell(c, r) + part(s, c, r)]++] = {boxes[id], static_cast<std::uint32_t>(id)};
            }
        }
    }
}

int RectGrid::column(double x) const {
    return cellIndex(x, x0_, columnsPerUnit_, columns_);
}

int RectGrid::row(double y) const {
    return cellIndex(y, y0_, rowsPerUnit_, rows_);
}

void RectGrid::extend(int c0, int c1, const Box& box) {
    for (int c = c0; c <= c1; ++c) {
        auto& top = highestTop_[static_cast<std::size_t>(c)];
        auto& bottom = lowestBottom_[static_cast<std::size_t>(c)];
        top = std::max(top, box.y1);
        bottom = std::min(bottom, box.y0);
    }
}

void RectGrid::insert(std::uint32_t id, const Box& box) {
    const Span s = span(box);
    for (int r = s.r0; r <= s.r1; ++r) {
        for (int c = s.c0; c <= s.c1; ++c) {
            auto& head = heads_[cell(c, r)];
            // One entry per touched cell, linked by index since added_ may reallocate. The first
            // cell stored with it lets a query report the box once.
            added_.push_back({box, id, head, s.c0, s.r0});
            head = static_cast<std::int32_t>(added_.size() - 1);
        }
    }
    extend(s.c0, s.c1, box);
}

double RectGrid::highestTop(double x0, double x1) const {
    // Needs x0 <= x1; the + 1 includes the last column.
    return *std::max_element(highestTop_.begin() + column(x0), highestTop_.begin() + column(x1) + 1);
}

double RectGrid::lowestBottom(double x0, double x1) const {
    return *std::min_element(lowestBottom_.begin() + column(x0), lowestBottom_.begin() + column(x1) + 1);
}

}  // namespace kalbex
