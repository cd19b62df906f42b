#pragma once

#include <optional>
#include <stop_token>

#include "core/Geometry.h"
#include "core/PixelBuffer.h"

namespace kalbex {

// The interior of the design tool's selection outline (thin saturated-blue lines around the selected
// layer) inside searchRect, in image pixels (origin top-left). designSize is the layer's size in design
// units and pixelsPerDesignUnit the expected image pixels per unit on each axis. Absent when no single
// outline of that size is found, when the input is unusable, or when `token` is stopped.
std::optional<Rect> findSelectionOutline(const PixelBuffer& image, const Rect& searchRect, Size designSize,
                                         Size pixelsPerDesignUnit, std::stop_token token = {});

}  // namespace kalbex
