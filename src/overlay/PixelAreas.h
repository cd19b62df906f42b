#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/PixelBuffer.h"

namespace kalbex {

// A rectangle of whole pixels or view units, y down.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Where `next` differs from `shown` (in any of a pixel's four bytes), as the smallest rectangle of a
// view of `viewWidth` x `viewHeight` units over which both images are stretched, rounded outwards to
// whole units. The whole view when the two cannot be compared pixel by pixel (either is invalid, or
// their sizes or byte orders differ); empty when nothing changed.
PixelRect changedArea(const PixelBuffer& shown, const PixelBuffer& next, int viewWidth, int viewHeight);

// Rows of 32-bit pixels with the alpha in the top byte (0xAARRGGBB as a number), `stride` pixels
// from the start of one row to the start of the next.
struct ArgbPixels {
    const std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
};

// Rectangles that together cover exactly the pixels at least half opaque, each once: the runs of
// such pixels along a row, a run joined with the one right above it when both span the same columns.
// In no particular order.
std::vector<PixelRect> opaqueRectangles(const ArgbPixels& image);

}  // namespace kalbex
