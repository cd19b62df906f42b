#include "core/ContentBounds.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace kalbex {

namespace {

inline std::uint8_t saturatingSub(std::uint8_t a, std::uint8_t b) {
    return a > b ? static_cast<std::uint8_t>(a - b) : 0;
}

inline std::uint8_t absDiff(std::uint8_t a, std::uint8_t b) {
    return saturatingSub(a, b) | saturatingSub(b, a);
}

// One row of the region, byte by byte so that it vectorises. limit[j] is the threshold minus one
// for colour bytes and 255 for alpha, so a non-zero result byte means "this pixel is on an edge".
// Results are or-ed into the column accumulator; the row's or comes back.
std::uint8_t edgesAgainstLeft(const std::uint8_t* __restrict cur, const std::uint8_t* __restrict limit,
                              std::uint8_t* __restrict columns, std::size_t count) {
    std::uint8_t any = 0;
    for (std::size_t j = 4; j < count; ++j) {
        std::uint8_t e = saturatingSub(absDiff(cur[j], cur[j - 4]), limit[j]);
        columns[j] |= e;
        any |= e;
    }
    return any;
}

std::uint8_t edgesAgainstLeftAndUp(const std::uint8_t* __restrict cur, const std::uint8_t* __restrict up,
                                   const std::uint8_t* __restrict limit, std::uint8_t* __restrict columns,
                                   std::size_t count) {
    std::uint8_t any = 0;
    // The first column has no left neighbour inside the region.
    for (std::size_t j = 0; j < 4; ++j) {
        std::uint8_t e = saturatingSub(absDiff(cur[j], up[j]), limit[j]);
        columns[j] |= e;
        any |= e;
    }
    for (std::size_t j = 4; j < count; ++j) {
        std::uint8_t m = std::max(absDiff(cur[j], cur[j - 4]), absDiff(cur[j], up[j]));
        std::uint8_t e = saturatingSub(m, limit[j]);
        columns[j] |= e;
        any |= e;
    }
    return any;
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
    std::vector<std::uint8_t> limit(count);
    for (std::size_t j = 0; j < count; ++j) {
        limit[j] = j % 4 == 3 ? 255 : static_cast<std::uint8_t>(threshold - 1);
    }
    std::vector<std::uint8_t> columns(count, 0);

    int minRow = -1;
    int maxRow = -1;
    int rowsWithEdges = 0;
    for (int k = y0; k <= y1; ++k) {
        const std::uint8_t* cur = origin + static_cast<std::size_t>(k - y0) * rowBytes;
        std::uint8_t any =
            k == y0 ? edgesAgainstLeft(cur, limit.data(), columns.data(), count)
                    : edgesAgainstLeftAndUp(cur, cur - rowBytes, limit.data(), columns.data(), count);
        if (any != 0) {
            if (minRow < 0) {
                minRow = k;
            }
            maxRow = k;
            ++rowsWithEdges;
        }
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
        if ((c[0] | c[1] | c[2]) != 0) {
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
