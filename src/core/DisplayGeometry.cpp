/*
 * Converts between global points and a display's backing pixels, and snaps to the pixel grid.
 * Positions go through the header's per-axis conversions. Those towards pixels use wholeIfNear()
 * to absorb rounding errors.
 */
#include "core/DisplayGeometry.h"

#include <algorithm>
#include <cmath>

namespace kalbex {

double DisplayGeometry::wholeIfNear(double v) {
    const double whole = std::round(v);
    return std::abs(v - whole) < 1e-6 ? whole : v;
}

double DisplayGeometry::backingScale() const {
    return std::max(scaleX(), scaleY());
}

Point DisplayGeometry::pointToPixel(Point p) const {
    return {xToPixel(p.x), yToPixel(p.y)};
}

Point DisplayGeometry::pixelToPoint(Point q) const {
    return {pixelToX(q.x), pixelToY(q.y)};
}

Rect DisplayGeometry::rectToPixels(const Rect& r) const {
    const double x0 = xToPixel(r.minX());
    // The upper edge in points gives the smaller row: at scale 2 in a frame from y 0 to 100, y 10
    // to 30 becomes row 140, height 40.
    const double y0 = yToPixel(r.maxY());
    return {x0, y0, xToPixel(r.maxX()) - x0, yToPixel(r.minY()) - y0};
}

Rect DisplayGeometry::rectFromPixels(const Rect& r) const {
    return {pixelToX(r.minX()), pixelToY(r.maxY()), r.width / scaleX(), r.height / scaleY()};
}

Point DisplayGeometry::snapToPixelGrid(Point p) const {
    auto clampTo = [](double v, double limit) {
        // Negated so that NaN takes this branch too.
        if (!(v > 0)) {
            return 0.0;
        }
        return v > limit ? limit : v;
    };
    return pixelToPoint({clampTo(roundHalfAway(xToPixel(p.x)), pixelWidth),
                         clampTo(roundHalfAway(yToPixel(p.y)), pixelHeight)});
}

}  // namespace kalbex
