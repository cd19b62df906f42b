#pragma once

#include <cstdint>
#include <span>
#include <stop_token>

#include "core/Geometry.h"
#include "core/PixelBuffer.h"

namespace kalbex {

// Band half-width b across the scan line and reach r along it for a backing scale s. A scale that
// is not a finite number counts as 1; a huge one is capped, which changes no result since every
// sample line or reach beyond the image is cut off by it anyway.
int scanBandHalfWidth(double s);
int scanReach(double s);

// The colour edges nearest the pixel under (x, y) to the left, right, top and bottom, as the
// rectangle (left, top, right - left, bottom - top) in display-local pixels; each side is the image
// border when no edge lies that way. x and y are truncated toward zero and clamped into the image;
// NaN counts as 0 and an infinity as the border it points at. blueFirst has no effect (the colour
// measure ignores the byte order).
//
// A stop requested on `stop` makes every side that had not finished the image border.
// Invalid pixels (see pixelsValid): the whole image (0, 0, width, height) when width and height are
// at least 1, otherwise the empty rectangle.
Rect scanEdges(int width, int height, std::span<const std::uint8_t> bytes, bool blueFirst, double x, double y,
               double t, double s, std::stop_token stop = {});
Rect scanEdges(const PixelBuffer& image, double x, double y, double t, double s, std::stop_token stop = {});

// One direction of scanEdges: the pixel boundary where the region holding `start` ends along a row
// (horizontal) or a column, walking by `step` (negative means -1, anything else +1), sampling nine
// lines spread over cross - b ... cross + b. start and cross are clamped into the image, b is at
// least 1. Returns 0 or the scan-axis length for the image border, a stop request, and invalid
// pixels (then the length is taken as at least 0).
int scanEdge(int width, int height, std::span<const std::uint8_t> bytes, bool blueFirst, int start, int cross,
             bool horizontal, int step, double t, double s, int b, std::stop_token stop = {});

}  // namespace kalbex
