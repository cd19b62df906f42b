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
//
// A query meets a box that spans several of its cells in the first of them only, across and up.
// The boxes given to reset are kept in each cell ordered by whether they start in the cell's column
// and row, so that what a query reads of them in a cell is one run, without duplicates; boxes
// inserted later are few and go to a list per cell.
class RectGrid {
  public:
    // Covers `area` with about `cells` cells and files boxes[i] under id i.
    void reset(const Box& area, std::size_t cells, const std::vector<Box>& boxes);

    // Files one more box under `id`.
    void insert(std::uint32_t id, const Box& box);

    // Calls visit(id, box) once for every box whose cells meet those of the closed box q: every box
    // that meets q, and some that do not. Stops and returns false as soon as visit does.
    template <typename Visit>
    bool query(const Box& q, Visit&& visit) const {
        const Span s = span(q);
        for (int r = s.r0; r <= s.r1; ++r) {
            for (int c = s.c0; c <= s.c1; ++c) {
                const std::uint32_t* split = &split_[4 * cell(c, r)];
                // Starting in the cell's column only, in both, in its row only, in neither: each
                // box is read where it first meets q.
                const std::uint32_t begin = r == s.r0 ? split[0] : split[1];
                const std::uint32_t end = c == s.c0 ? (r == s.r0 ? split[4] : split[3]) : split[2];
                for (std::uint32_t i = begin; i < end; ++i) {
                    if (!visit(fixed_[i].id, fixed_[i].box)) {
                        return false;
                    }
                }
                for (std::int32_t i = heads_[cell(c, r)]; i >= 0;
                     i = added_[static_cast<std::size_t>(i)].next) {
                    const Added& e = added_[static_cast<std::size_t>(i)];
                    if (std::max(e.column, s.c0) == c && std::max(e.row, s.r0) == r && !visit(e.id, e.box)) {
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
    struct Span {
        int c0, c1, r0, r1;
    };
    struct Fixed {
        Box box;
        std::uint32_t id;
    };
    struct Added {
        Box box;
        std::uint32_t id;
        std::int32_t next;
        int column;  // the box's first cell
        int row;
    };

    int column(double x) const;
    int row(double y) const;
    Span span(const Box& b) const { return {column(b.x0), column(b.x1), row(b.y0), row(b.y1)}; }
    std::size_t cell(int c, int r) const { return static_cast<std::size_t>(r * columns_ + c); }
    void extend(int c0, int c1, const Box& box);

    double x0_ = 0;
    double y0_ = 0;
    double columnsPerUnit_ = 0;
    double rowsPerUnit_ = 0;
    int columns_ = 1;
    int rows_ = 1;
    std::vector<std::uint32_t> split_;  // four per cell, then the end
    std::vector<Fixed> fixed_;
    std::vector<std::int32_t> heads_;  // per cell, the last box added, -1 for none
    std::vector<Added> added_;
    std::vector<double> highestTop_;  // per column
    std::vector<double> lowestBottom_;
};

}  // namespace kalbex
