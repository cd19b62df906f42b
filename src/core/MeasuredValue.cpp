/*
 * Converts a rectangle to the size shown to the user, formats a number as text, and pulls
 * rectangle edges onto a reference layer. When a canvas applies, sizes are divided by its scale
 * and, given a reference, rounded to a power-of-ten step; otherwise they become backing pixels or
 * stay in points. No function keeps state between calls.
 */
#include "core/MeasuredValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kalbex {

namespace {

// The power of ten not smaller than one backing pixel in canvas pixels, at most 1. Absent when the
// display has no usable scale, in which case the value is left as it is.
std::optional<double> displayStep(double scale, double backingPerPoint) {
    // For scale 8 and 2 backing pixels per point, 1 / 16 is 0.0625, its log10 about -1.2, rounded
    // up -1, giving a step of 0.1.
    double step = std::min(std::pow(10.0, std::ceil(std::log10(1 / (scale * backingPerPoint)))), 1.0);
    // A negative product makes log10 NaN, which std::min passes on as its first argument, and this
    // negated test rejects it.
    if (!(std::isfinite(step) && step > 0)) {
        return std::nullopt;
    }
    return step;
}

double roundToStep(double v, std::optional<double> step) {
    if (!step) {
        return v;
    }
    double rounded = *step * roundHalfAway(v / *step);
    return std::isfinite(rounded) ? rounded : v;
}

bool near(double a, double b) {
    return std::abs(a - b) < 0.001;
}

}  // namespace

Size measuredSize(const DisplayGeometry& geometry, bool backing, const std::optional<CanvasTransform>& canvas,
                  const Rect& r) {
    const double sx = geometry.scaleX();
    const double sy = geometry.scaleY();
    if (canvas && canvas->appliesTo(r)) {
        const double w = r.width / canvas->scale;
        const double h = r.height / canvas->scale;
        if (!canvas->reference) {
            return {w, h};
        }
        const CanvasReference& ref = *canvas->reference;
        double width = roundToStep(w, displayStep(canvas->scale, sx));
        double height = roundToStep(h, displayStep(canvas->scale, sy));
        // Each axis is matched alone, so a rectangle spanning the layer's full width but half its
        // height gets the design width and a rounded height.
        if (near(r.minX(), ref.bounds.minX()) && near(r.maxX(), ref.bounds.maxX())) {
            width = ref.designSize.width;
        }
        if (near(r.minY(), ref.bounds.minY()) && near(r.maxY(), ref.bounds.maxY())) {
            height = ref.designSize.height;
        }
        return {width, height};
    }
    if (backing) {
        return {r.width * sx, r.height * sy};
    }
    return {r.width, r.height};
}

std::string formatMeasurement(double v) {
    if (!std::isfinite(v)) {
        return "\u2014";
    }
    char buffer[400];  // enough for any finite double in fixed notation
    double whole = roundHalfAway(v);
    std::to_chars_result end;
    // -0.004 rounds to -0 and prints as 0, 2.996 prints as 3, and 2.99 keeps its decimals.
    if (std::abs(v - whole) < 0.005) {
        // Adding zero turns -0 into 0.
        end = std::to_chars(buffer, buffer + sizeof buffer, whole + 0.0, std::chars_format::fixed, 0);
    } else {
        end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 2);
    }
    return std::string(buffer, end.ptr);
}

Rect snapToReference(const CanvasReference& reference, Point p, bool useCentre, const Rect& r) {
    const Rect& bounds = reference.bounds;
    const double e = reference.edgeTolerance;
    const Point at = useCentre ? r.center() : p;
    const double g = at.x;
    const double h = at.y;
    auto pull = [e](double edge, double target) { return std::abs(edge - target) <= e ? target : edge; };

    double left = r.minX();
    double right = r.maxX();
    // Left and right move only when the deciding point is level with the layer. With a layer from
    // 100 to 300 and tolerance 5, a point at 320 pulls a left edge at 304 to 300.
    if (bounds.minY() <= h && h <= bounds.maxY()) {
        if (g >= bounds.minX()) {
            left = pull(left, g > bounds.maxX() ? bounds.maxX() : bounds.minX());
        }
        if (g <= bounds.maxX()) {
            right = pull(right, g < bounds.minX() ? bounds.minX() : bounds.maxX());
        }
    }

    double bottom = r.minY();
    double top = r.maxY();
    if (bounds.minX() <= g && g <= bounds.maxX()) {
        if (h >= bounds.minY()) {
            bottom = pull(bottom, h > bounds.maxY() ? bounds.maxY() : bounds.minY());
        }
        if (h <= bounds.maxY()) {
            top = pull(top, h < bounds.minY() ? bounds.minY() : bounds.maxY());
        }
    }
    // Edges are pulled independently and can cross, so a negative size becomes zero.
    return {left, bottom, std::max(right - left, 0.0), std::max(top - bottom, 0.0)};
}

}  // namespace kalbex
