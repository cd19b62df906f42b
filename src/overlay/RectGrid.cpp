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
int cell(double v, double origin, double perUnit, int count) {
    double t = (v - origin) * perUnit;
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
        const double side = std::sqrt(width * height / n);
        columns_ = cellCount(width, side);
        rows_ = cellCount(height, side);
    } else {
        columns_ = width > 0 ? cellCount(width, width / n) : 1;
        rows_ = height > 0 ? cellCount(height, height / n) : 1;
    }
    x0_ = area.x0;
    y0_ = area.y0;
    columnsPerUnit_ = width > 0 ? columns_ / width : 0;
    rowsPerUnit_ = height > 0 ? rows_ / height : 0;
    const auto cellTotal = static_cast<std::size_t>(columns_ * rows_);
    heads_.assign(cellTotal, -1);
    added_.clear();
    highestTop_.assign(static_cast<std::size_t>(columns_), std::numeric_limits<double>::lowest());
    lowestBottom_.assign(static_cast<std::size_t>(columns_), std::numeric_limits<double>::max());

    // Counted, then filed cell by cell.
    start_.assign(cellTotal + 1, 0);
    for (const Box& b : boxes) {
        const int c0 = column(b.x0);
        const int c1 = column(b.x1);
        for (int r = row(b.y0), r1 = row(b.y1); r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                ++start_[static_cast<std::size_t>(r * columns_ + c) + 1];
            }
        }
        extend(c0, c1, b);
    }
    for (std::size_t i = 1; i <= cellTotal; ++i) {
        start_[i] += start_[i - 1];
    }
    fixed_.resize(start_[cellTotal]);
    std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t id = 0; id < boxes.size(); ++id) {
        const Box& b = boxes[id];
        const int c0 = column(b.x0);
        const int r0 = row(b.y0);
        const Entry e{b, static_cast<std::uint32_t>(id), static_cast<std::uint16_t>(c0),
                      static_cast<std::uint16_t>(r0)};
        for (int r = r0, r1 = row(b.y1); r <= r1; ++r) {
            for (int c = c0, c1 = column(b.x1); c <= c1; ++c) {
                fixed_[fill[static_cast<std::size_t>(r * columns_ + c)]++] = e;
            }
        }
    }
}

int RectGrid::column(double x) const {
    return cell(x, x0_, columnsPerUnit_, columns_);
}

int RectGrid::row(double y) const {
    return cell(y, y0_, rowsPerUnit_, rows_);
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
    const int c0 = column(box.x0);
    const int c1 = column(box.x1);
    const int r0 = row(box.y0);
    const Entry e{box, id, static_cast<std::uint16_t>(c0), static_cast<std::uint16_t>(r0)};
    for (int r = r0, r1 = row(box.y1); r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            auto& head = heads_[static_cast<std::size_t>(r * columns_ + c)];
            added_.push_back({e, head});
            head = static_cast<std::int32_t>(added_.size() - 1);
        }
    }
    extend(c0, c1, box);
}

double RectGrid::highestTop(double x0, double x1) const {
    return *std::max_element(highestTop_.begin() + column(x0), highestTop_.begin() + column(x1) + 1);
}

double RectGrid::lowestBottom(double x0, double x1) const {
    return *std::min_element(lowestBottom_.begin() + column(x0), lowestBottom_.begin() + column(x1) + 1);
}

}  // namespace kalbex
