#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/DisplayGeometry.h"
#include "core/Geometry.h"
#include "core/Measurement.h"

namespace kalbex {

// Unit suffixes of measured values: backing pixels and design-canvas pixels, and points.
inline constexpr std::string_view pixelSuffix = " px";
inline constexpr std::string_view pointSuffix = " pt";

// Width and height of r as the user reads them: design-canvas pixels when `canvas` applies to r
// (rounded to what the display can resolve, and exactly the reference layer's stated size when r
// coincides with it), else backing pixels when `backing`, else points.
Size measuredSize(const DisplayGeometry& geometry, bool backing, const std::optional<CanvasTransform>& canvas,
                  const Rect& r);

// A whole number when v is within 0.005 of one, else v with two decimals; never "-0", and always a
// decimal point whatever the process locale. A value that is not finite reads "—".
std::string formatMeasurement(double v);

// r with its edges pulled onto the reference layer's edges when they lie within its edge tolerance.
// Which edges are considered depends on where p (or r's centre with `useCentre`) lies relative to
// the layer: inside, both edges of an axis snap to the layer's own; beside it, only the edge facing
// the layer snaps, onto the layer's near side.
Rect snapToReference(const CanvasReference& reference, Point p, bool useCentre, const Rect& r);

}  // namespace kalbex
