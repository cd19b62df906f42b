#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/Geometry.h"
#include "core/PixelBuffer.h"

namespace kalbex::test {

// The detector read straight from its header: every pixel, colorDifference and t as given. Takes
// valid pixels and a rectangle of finite numbers; shared by the unit tests and the fuzz target.
inline std::optional<Rect> contentBoundsReference(int width, int height, std::span<const std::uint8_t> bytes,
                                                  const Rect& rect, double t) {
    Rect r = rect.standardized().intersection(Rect(0, 0, width, height));
    if (r.width < 3 || r.height < 3) {
        return std::nullopt;
    }
    int x0 = static_cast<int>(r.minX());
    int y0 = static_cast<int>(r.minY());
    int x1 = static_cast<int>(r.maxX() - 1);
    int y1 = static_cast<int>(r.maxY() - 1);
    auto pixel = [&](int i, int k) { return &bytes[(std::size_t(k) * width + i) * 4]; };
    int found = 0;
    int minCol = x1, maxCol = x0, minRow = y1, maxRow = y0;
    for (int k = y0; k <= y1; ++k) {
        for (int i = x0; i <= x1; ++i) {
            bool edge = (i > x0 && colorDifference(pixel(i, k), pixel(i - 1, k)) > t) ||
                        (k > y0 && colorDifference(pixel(i, k), pixel(i, k - 1)) > t);
            if (edge) {
                found += 1;
                minCol = std::min(minCol, i);
                maxCol = std::max(maxCol, i);
                minRow = std::min(minRow, k);
                maxRow = std::max(maxRow, k);
            }
        }
    }
    if (found < 3) {
        return std::nullopt;
    }
    if (minCol < maxCol && minRow < maxRow) {
        return Rect(minCol, minRow, maxCol - minCol, maxRow - minRow);
    }
    return std::nullopt;
}

}  // namespace kalbex::test
