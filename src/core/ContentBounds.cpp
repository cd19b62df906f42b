#include "core/ContentBounds.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace kalbex {

namespace {

// Written as two selects: this form becomes one unsigned max, min and subtract per vector, where
// std::max / std::min or a saturating-subtract ternary make the compiler emit compare-and-blend.
inline std::uint8_t absDiff(std::uint8_t a, std::uint8_t b) {
    std::uint8_t hi = a > b ? a : b;
    std::uint8_t lo = a < b ? a : b;
    return static_cast<std::uint8_t>(hi - lo);
}

// The kernels work byte by byte so that they vectorise: the largest channel difference of each
// byte to its left and upper neighbour, alpha masked out, is folded into per-column maxima, and
// each row's maximum comes back. A pixel is on an edge exactly when one of its colour bytes reaches
// the threshold, so the maxima answer "any edge in this row / column" exactly. Bytes 0-3 are the
// region's first column, which has no left neighbour inside the region.

// The region's first row: left neighbours only.
std::uint8_t firstRow(const std::uint8_t* __restrict cur, const std::uint8_t* __restrict colourMask,
                      std::uint8_t* __restrict columns, std::size_t count) {
    std::uint8_t row = 0;
    for (std::size_t j = 4; j < count; ++j) {
        std::uint8_t e = absDiff(cur[j], cur[j - 4]) & colourMask[j];
        columns[j] = std::max(columns[j], e);
        row = std::max(row, e);
    }
    return row;
}

std::uint8_t oneRow(const std::uint8_t* __restrict up, const std::uint8_t* __restrict cur,
                    const std::uint8_t* __restrict colourMask, std::uint8_t* __restrict columns,
                    std::size_t count) {
    std::uint8_t row = 0;
    for (std::size_t j = 0; j < 4; ++j) {
        std::uint8_t e = absDiff(cur[j], up[j]) & colourMask[j];
        columns[j] = std::max(columns[j], e);
        row = std::max(row, e);
    }
    for (std::size_t j = 4; j < count; ++j) {
        std::uint8_t e = std::max(absDiff(cur[j], cur[j - 4]), absDiff(cur[j], up[j])) & colourMask[j];
        columns[j] = std::max(columns[j], e);
        row = std::max(row, e);
    }
    return row;
}

// Four rows in one pass: each row's bytes serve as the next one's upper neighbours, and the mask
// and the column maxima are read and written once for all four, which is what brings the pass near
// the speed of memcpy.
void fourRows(const std::uint8_t* __restrict up, const std::uint8_t* __restrict r0,
              const std::uint8_t* __restrict r1, const std::uint8_t* __restrict r2,
              const std::uint8_t* __restrict r3, const std::uint8_t* __restrict colourMask,
              std::uint8_t* __restrict columns, std::size_t count, std::uint8_t (&rowMax)[4]) {
    std::uint8_t m0 = 0, m1 = 0, m2 = 0, m3 = 0;
    for (std::size_t j = 0; j < 4; ++j) {
        std::uint8_t mask = colourMask[j];
        std::uint8_t e0 = absDiff(r0[j], up[j]) & mask;
        std::uint8_t e1 = absDiff(r1[j], r0[j]) & mask;
        std::uint8_t e2 = absDiff(r2[j], r1[j]) & mask;
        std::uint8_t e3 = absDiff(r3[j], r2[j]) & mask;
        columns[j] = std::max(columns[j], std::max(std::max(e0, e1), std::max(e2, e3)));
        m0 = std::max(m0, e0);
        m1 = std::max(m1, e1);
        m2 = std::max(m2, e2);
        m3 = std::max(m3, e3);
    }
    for (std::size_t j = 4; j < count; ++j) {
        std::uint8_t a = r0[j], b = r1[j], c = r2[j], d = r3[j], mask = colourMask[j];
        std::uint8_t e0 = std::max(absDiff(a, r0[j - 4]), absDiff(a, up[j])) & mask;
        std::uint8_t e1 = std::max(absDiff(b, r1[j - 4]), absDiff(b, a)) & mask;
        std::uint8_t e2 = std::max(absDiff(c, r2[j - 4]), absDiff(c, b)) & mask;
        std::uint8_t e3 = std::max(absDiff(d, r3[j - 4]), absDiff(d, c)) & mask;
        columns[j] = std::max(columns[j], std::max(std::max(e0, e1), std::max(e2, e3)));
        m0 = std::max(m0, e0);
        m1 = std::max(m1, e1);
        m2 = std::max(m2, e2);
        m3 = std::max(m3, e3);
    }
    rowMax[0] = m0;
    rowMax[1] = m1;
    rowMax[2] = m2;
    rowMax[3] = m3;
}

}  // namespace

std::optional<Rect> contentBounds(int width, int height, std::span<const std::uint8_t> bytes,
                                  bool /*blueFirst*/, const Rect& rect, double t, std::stop_token stop) {
    if (!pixelsValid(width, height, bytes)) {
        return std::nullopt;
    }
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) ||
        !std::isfinite(rect.height)) {
        return std::nullopt;
    }
    Rect region = rect.standardized().intersection(Rect(0, 0, width, height));
    if (region.width < 3 || region.height < 3) {
        return std::nullopt;
    }
    const int x0 = static_cast<int>(region.minX());
    const int y0 = static_cast<int>(region.minY());
    const int x1 = static_cast<int>(region.maxX() - 1);
    const int y1 = static_cast<int>(region.maxY() - 1);
    if (stop.stop_requested()) {
        return std::nullopt;
    }

    const int threshold = strictDifferenceThreshold(t);
    if (threshold > 255) {
        return std::nullopt;  // no difference exceeds t
    }
    if (threshold == 0) {
        // Every pixel but the first has a neighbour inside, and every difference exceeds t.
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }

    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const std::size_t count = static_cast<std::size_t>(x1 - x0 + 1) * 4;
    const std::uint8_t* origin = bytes.data() + static_cast<std::size_t>(y0) * rowBytes + std::size_t(x0) * 4;
    std::vector<std::uint8_t> colourMask(count);
    for (std::size_t j = 0; j < count; ++j) {
        colourMask[j] = j % 4 == 3 ? 0 : 255;
    }
    std::vector<std::uint8_t> columns(count, 0);

    int minRow = -1;
    int maxRow = -1;
    int rowsWithEdges = 0;
    auto record = [&](int k, std::uint8_t most) {
        if (most >= threshold) {
            if (minRow < 0) {
                minRow = k;
            }
            maxRow = k;
            ++rowsWithEdges;
        }
    };
    auto row = [&](int k) { return origin + static_cast<std::size_t>(k - y0) * rowBytes; };
    record(y0, firstRow(row(y0), colourMask.data(), columns.data(), count));
    if (stop.stop_requested()) {
        return std::nullopt;  // y1 > y0: the region is at least 3 rows high
    }
    // Rows go by fours; the flag is looked at after each group that is not the end, which is after
    // its last row and, with nothing done in between, after the others. Up to three rows are left
    // for one at a time.
    int k = y0 + 1;
    for (; k + 3 <= y1; k += 4) {
        std::uint8_t rowMax[4];
        fourRows(row(k - 1), row(k), row(k + 1), row(k + 2), row(k + 3), colourMask.data(), columns.data(),
                 count, rowMax);
        for (int n = 0; n < 4; ++n) {
            record(k + n, rowMax[n]);
        }
        if (k + 3 < y1 && stop.stop_requested()) {
            return std::nullopt;
        }
    }
    for (; k <= y1; ++k) {
        record(k, oneRow(row(k - 1), row(k), colourMask.data(), columns.data(), count));
        if (k < y1 && stop.stop_requested()) {
            return std::nullopt;
        }
    }
    if (minRow < 0) {
        return std::nullopt;
    }

    int minCol = -1;
    int maxCol = -1;
    int colsWithEdges = 0;
    for (int i = x0; i <= x1; ++i) {
        const std::uint8_t* c = columns.data() + static_cast<std::size_t>(i - x0) * 4;
        if (std::max({c[0], c[1], c[2]}) >= threshold) {
            if (minCol < 0) {
                minCol = i;
            }
            maxCol = i;
            ++colsWithEdges;
        }
    }

    // Edge pixels lie on rows and columns that have one; with at most two of each they are few
    // enough to count one by one.
    if (rowsWithEdges < 3 && colsWithEdges < 3) {
        auto at = [&](int i, int k) {
            return origin + static_cast<std::size_t>(k - y0) * rowBytes + std::size_t(i - x0) * 4;
        };
        auto isEdge = [&](int i, int k) {
            const std::uint8_t* p = at(i, k);
            auto differs = [&](const std::uint8_t* q) { return colorDifference(p, q) > t; };
            return (i > x0 && differs(at(i - 1, k))) || (k > y0 && differs(at(i, k - 1)));
        };
        int found = 0;
        for (int k : {minRow, maxRow}) {
            for (int i : {minCol, maxCol}) {
                found += isEdge(i, k) ? 1 : 0;
                if (minCol == maxCol) {
                    break;
                }
            }
            if (minRow == maxRow) {
                break;
            }
        }
        if (found < 3) {
            return std::nullopt;
        }
    }
    if (minCol < maxCol && minRow < maxRow) {
        return Rect(minCol, minRow, maxCol - minCol, maxRow - minRow);
    }
    return std::nullopt;
}

std::optional<Rect> contentBounds(const PixelBuffer& image, const Rect& rect, double t,
                                  std::stop_token stop) {
    return contentBounds(image.width(), image.height(), image.bytes(), image.blueFirst(), rect, t,
                         std::move(stop));
}

}  // namespace kalbex
