#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>

#include "core/Geometry.h"
#include "core/PixelBuffer.h"

namespace kalbex {

// The box of the colour edges inside `rect` (display-local pixels): the leftmost to the rightmost
// column boundary and the topmost to the bottommost row boundary where a pixel differs from its left
// or upper neighbour inside the region by more than t.
//
// Absent when the part of the rectangle inside the image is less than 3 pixels wide or high, when
// fewer than three pixels lie on an edge, when the box would be empty, when a stop is requested on
// `stop`, for invalid pixels (see pixelsValid) and for a rectangle with a coordinate that is not a
// finite number. blueFirst has no effect.
std::optional<Rect> contentBounds(int width, int height, std::span<const std::uint8_t> bytes, bool blueFirst,
                                  const Rect& rect, double t, std::stop_token stop = {});
std::optional<Rect> contentBounds(const PixelBuffer& image, const Rect& rect, double t,
                                  std::stop_token stop = {});

}  // namespace kalbex
