#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalbex {

// A rectangle by its edges, x0 <= x1 and y0 <= y1.
struct Box {
    double x0, y0, x1, y1;
};

// Boxes filed under the cells of a uniform grid that they touch, so that a query reads only the
// boxes near it instead of all of them. Whatever lies outside the covered area falls into the
// border cells: it is still found, only less cheaply. Coordinates must be finite.
class RectGrid {
  public:
    // Covers `area` with about `cells` cells and files boxes[i] under i.
    void reset(const Box& area, std::size_t cells, const std::vector<Box>& boxes);

    // Files one more box under `id`.
    void insert(std::uint32_t id, const Box& box);

    // Calls visit(id, box) once for every box whose cells meet those of the closed box q: every box
    // that meets q, and some that do not. Stops and returns false as soon as visit does.
    template <typename Visit>
    bool query(const Box& q, Visit&& visit) const {
        const int c0 = column(q.x0);
        const int c1 = column(q.x1);
        const int r0 = row(q.y0);
        const int r1 = row(q.y1);
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                // A box is read in the first cell it shares with q only.
                auto first = [&](const Entry& e) {
                    return std::max<int>(e.column, c0) == c && std::max<int>(e.row, r0) == r;
                };
                const auto cell = static_cast<std::size_t>(r * columns_ + c);
                for (std::uint32_t i = start_[cell], end = start_[cell + 1]; i < end; ++i) {
                    const Entry& e = fixed_[i];
                    if (first(e) && !visit(e.id, e.box)) {
                        return false;
                    }
                }
                for (std::int32_t i = heads_[cell]; i >= 0; i = added_[static_cast<std::size_t>(i)].next) {
                    const Entry& e = added_[static_cast<std::size_t>(i)].entry;
                    if (first(e) && !visit(e.id, e.box)) {
                        return false;
                    }
                }
            }
        }
        return true;
    }

    // The highest top (y1) and the lowest bottom (y0) of the boxes in the grid columns that
    // [x0, x1] touches: no box meeting that span reaches beyond them. Without any box there, the
    // lowest and the highest double.
    double highestTop(double x0, double x1) const;
    double lowestBottom(double x0, double x1) const;

  private:
    int column(double x) const;
    int row(double y) const;
    void extend(int c0, int c1, const Box& box);

    struct Entry {
        Box box;
        std::uint32_t id;
        std::uint16_t column;  // the box's first cell
        std::uint16_t row;
    };
    struct Added {
        Entry entry;
        std::int32_t next;
    };
    double x0_ = 0;
    double y0_ = 0;
    double columnsPerUnit_ = 0;
    double rowsPerUnit_ = 0;
    int columns_ = 1;
    int rows_ = 1;
    std::vector<std::uint32_t> start_;  // the boxes of reset, cell by cell
    std::vector<Entry> fixed_;
    std::vector<std::int32_t> heads_;  // per cell, the last box inserted, -1 for none
    std::vector<Added> added_;
    std::vector<double> highestTop_;  // per column
    std::vector<double> lowestBottom_;
};

}  // namespace kalbex
