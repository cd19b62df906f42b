/*
 * Finds rectangles in pixel images, keeping no state between calls. changedArea compares two
 * buffers row by row, narrows the differences to one box in image pixels and scales that box to
 * view units at the end. opaqueRectangles sweeps one image downwards, growing a rectangle for as
 * long as the same run of columns repeats.
 */
#include "overlay/PixelAreas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace kalbex {

PixelRect changedArea(const PixelBuffer& shown, const PixelBuffer& next, int viewWidth, int viewHeight) {
    if (!shown.isValid() || !next.isValid() || shown.width() != next.width() ||
        shown.height() != next.height() || shown.blueFirst() != next.blueFirst()) {
        return {0, 0, viewWidth, viewHeight};
    }
    // Also keeps the scales below from dividing by zero.
    if (viewWidth <= 0 || viewHeight <= 0) {
        return {};
    }
    const std::size_t rowBytes = std::size_t(next.width()) * 4;
    int top = -1;
    int bottom = -1;
    // Starting inside out, so the first differing row sets both edges and later rows can only
    // widen them.
    int left = next.width();
    int right = -1;
    for (int y = 0; y < next.height(); ++y) {
        const std::uint8_t* a = shown.pixel(0, y);
        const std::uint8_t* b = next.pixel(0, y);
        if (std::memcmp(a, b, rowBytes) == 0) {
            continue;
        }
        top = top < 0 ? y : top;
        bottom = y;
        // Only what could widen the box is compared.
        int x = 0;
        while (x < left && std::memcmp(a + x * 4, b + x * 4, 4) == 0) {
            ++x;
        }
        left = std::min(left, x);
        x = next.width() - 1;
        while (x > right && std::memcmp(a + x * 4, b + x * 4, 4) == 0) {
            --x;
        }
        right = std::max(right, x);
    }
    if (top < 0) {
        return {};
    }
    // Image pixels per view unit. With 200 pixels over 100 units, changed columns 3 to 5 span 1.5
    // to 3.0 units, which rounds outwards to minX 1 and width 2.
    const double sx = double(next.width()) / viewWidth;
    const double sy = double(next.height()) / viewHeight;
    const double x = left / sx;
    const double y = top / sy;
    const double width = (right - left + 1) / sx;
    const double height = (bottom - top + 1) / sy;
    const int minX = int(std::floor(x));
    const int minY = int(std::floor(y));
    return {minX, minY, int(std::ceil(x + width)) - minX, int(std::ceil(y + height)) - minY};
}

std::vector<PixelRect> opaqueRectangles(const ArgbPixels& image) {
    // Mostly transparent pixels (the soft edge of a label) do not count: without a compositor they
    // would show dark.
    const auto opaque = [](std::uint32_t pixel) { return (pixel >> 24) >= 128; };
    std::vector<PixelRect> done;
    // The rectangles that reach the row above, left to right, and those reaching this one.
    std::vector<PixelRect> open;
    std::vector<PixelRect> next;
    for (int y = 0; y < image.height; ++y) {
        const std::uint32_t* row = image.pixels + y * image.stride;
        // Runs and open rectangles both go left to right, so one cursor serves the whole row.
        std::size_t j = 0;
        next.clear();
        for (int x = 0; x < image.width;) {
            if (!opaque(row[x])) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < image.width && opaque(row[x])) {
                ++x;
            }
            // Later runs start even further right, so nothing can continue these any more.
            while (j < open.size() && open[j].x < start) {
                done.push_back(open[j++]);
            }
            // A rectangle with the same start but another width stays at the cursor and is
            // finished by a later run or at the end of the row. Columns 0 to 2 in two rows, then 0
            // to 3, give {0, 0, 3, 2} and {0, 2, 4, 1}.
            if (j < open.size() && open[j].x == start && open[j].width == x - start) {
                PixelRect grown = open[j++];
                ++grown.height;
                next.push_back(grown);
            } else {
                next.push_back({start, y, x - start, 1});
            }
        }
        done.insert(done.end(), open.begin() + std::ptrdiff_t(j), open.end());
        std::swap(open, next);
    }
    done.insert(done.end(), open.begin(), open.end());
    return done;
}

}  // namespace kalbex
