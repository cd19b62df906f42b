/*
 * Maps tools and units to their text names and back, decides whether a rectangle counts as
 * measured on a canvas, and chooses the coordinate a guide snaps to. Only the guide lock keeps
 * state between calls.
 */
#include "core/Measurement.h"

#include <cmath>

#include "core/Snapping.h"

namespace kalbex {

namespace {
// Indexed by the enumerator's value, so the order must match Tool.
constexpr std::array<std::string_view, 7> toolRaw = {"distance",  "area", "horizontalGuide", "verticalGuide",
                                                     "crosshair", "zoom", "imageOverlay"};
constexpr std::array<std::string_view, 2> unitsRaw = {"logical", "backing"};
}  // namespace

std::string_view rawValue(Tool tool) {
    return toolRaw[static_cast<std::size_t>(tool)];
}

std::optional<Tool> toolFromRaw(std::string_view raw) {
    for (Tool tool : allTools) {
        if (rawValue(tool) == raw) {
            return tool;
        }
    }
    return std::nullopt;
}

std::string_view rawValue(PixelUnits units) {
    return unitsRaw[static_cast<std::size_t>(units)];
}

std::optional<PixelUnits> pixelUnitsFromRaw(std::string_view raw) {
    for (PixelUnits units : allPixelUnits) {
        if (rawValue(units) == raw) {
            return units;
        }
    }
    return std::nullopt;
}

bool CanvasTransform::appliesTo(const Rect& rect) const {
    if (!(std::isfinite(scale) && scale > 0)) {
        return false;
    }
    if (!bounds.contains(rect)) {
        return false;
    }
    // A zero-width or zero-height rectangle is rejected even when it only touches an excluded
    // border.
    for (const Rect& excluded : excludedBounds) {
        if (excluded.intersects(rect)) {
            return false;
        }
    }
    return true;
}

GuideSnapLock::Result GuideSnapLock::update(const std::vector<double>& candidates, double p) {
    // The held target wins over nearer candidates: locked at 100, p = 108 still gives 100 even
    // with a candidate at 110.
    if (target && std::abs(*target - p) <= lockReleaseDistance) {
        return {*target, false};
    }
    std::optional<double> best;
    double bestDistance = 0;
    for (double c : candidates) {
        double distance = std::abs(c - p);
        if (distance <= snapDistance && (!best || distance < bestDistance)) {
            best = c;
            bestDistance = distance;
        }
    }
    // Stored even when empty, so moving out of range drops the old lock.
    target = best;
    if (!best) {
        return {p, false};
    }
    return {*best, true};
}

}  // namespace kalbex
