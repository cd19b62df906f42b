#include "overlay/DownscaledPixels.h"

#include <algorithm>
#include <cmath>

namespace kalbex {

namespace {

// Positions computed from points carry rounding noise: one within this of a boundary is on it.
constexpr double nearlyWhole = 1e-6;

}  // namespace

int wholeBufferScale(double scale) {
    return std::max(1, int(std::ceil(scale - nearlyWhole)));
}

DownscaledAxis::DownscaledAxis(int physicalPixels, int bufferPixels)
    : bufferPixels_(bufferPixels),
      ratio_(physicalPixels > 0 ? std::max(1.0, double(bufferPixels) / physicalPixels) : 1.0),
      // Neighbouring centres lie `ratio` apart: a margin under a third of the slack keeps one
      // pixel's doubtful buffer pixels clear of its neighbours'. An eighth covers the compositor's
      // fixed-point error over a 4K output.
      margin_(std::min(0.125, (ratio_ - 1) / 3)) {}

PixelSpan DownscaledAxis::bufferPixels(PixelSpan physical) const {
    if (physical.size() <= 0) {
        return {};
    }
    const double firstCentre = (physical.first + 0.5) * ratio_;
    const double lastCentre = (physical.end - 0.5) * ratio_;
    const int first = std::clamp(int(std::floor(firstCentre - margin_)), 0, bufferPixels_);
    const int end = std::clamp(int(std::floor(lastCentre + margin_)) + 1, 0, bufferPixels_);
    return {first, std::max(first, end)};
}

PixelSpan DownscaledAxis::physicalPixels(double from, double to) {
    const int first = int(std::floor(from + 0.5 + nearlyWhole));
    const int end = int(std::floor(to + 0.5 + nearlyWhole));
    return {first, std::max(end, first + 1)};
}

}  // namespace kalbex
