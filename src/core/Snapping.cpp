#include "core/Snapping.h"

#include <cmath>

namespace kalbex {

double nearestWithin(const std::vector<double>& candidates, double v) {
    if (candidates.empty()) {
        return v;
    }
    double best = candidates.front();
    for (double c : candidates) {
        if (std::abs(c - v) < std::abs(best - v)) {
            best = c;
        }
    }
    return std::abs(best - v) <= snapDistance ? best : v;
}

}  // namespace kalbex
