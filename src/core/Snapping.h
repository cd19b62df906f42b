#pragma once

#include <vector>

namespace kalbex {

// Snap distance and guide-lock release distance, in points.
inline constexpr double snapDistance = 6;
inline constexpr double lockReleaseDistance = 10;

// v, or the nearest candidate when it lies within snapDistance (the first of equally near ones).
double nearestWithin(const std::vector<double>& candidates, double v);

}  // namespace kalbex
