#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/DisplayGeometry.h"
#include "core/Measurement.h"
#include "core/Uuid.h"

namespace kalbex {

// Snap distance and guide-lock release distance, in points.
inline constexpr double snapDistance = 6;
inline constexpr double lockReleaseDistance = 10;

// v, or the nearest candidate when it lies within snapDistance (the first of equally near ones).
double nearestWithin(const std::vector<double>& candidates, double v);

// Global coordinates of the pixel rows (horizontal) or columns (vertical) near the pointer (x, y)
// across which the captured image of `geometry` changes colour by more than t, nearest the top
// (horizontal) or left (vertical) first. A boundary counts when most of nine samples along the line
// differ. Empty for an image smaller than 2 × 2, bytes that do not cover the image, a display
// without a usable size or a pointer that is not a finite number.
std::vector<double> guideLineCandidates(int width, int height, std::span<const std::uint8_t> bytes,
                                        bool blueFirst, bool horizontal, const DisplayGeometry& geometry,
                                        double x, double y, double t);

// Geometric snap targets of a guide on `geometry`: the display's edges on the axis, then minimum,
// middle and maximum of every selection, then the other guides of the same display and orientation.
// `excludedGuide` is the guide being dragged, which must not snap to itself.
std::vector<double> guideSnapTargets(bool horizontal, const DisplayGeometry& geometry,
                                     const std::vector<Selection>& selections,
                                     const std::vector<Guide>& guides, std::optional<Uuid> excludedGuide);

}  // namespace kalbex
