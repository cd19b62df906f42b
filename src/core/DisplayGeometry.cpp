#include "core/DisplayGeometry.h"

#include <algorithm>
#include <cmath>

namespace kalbex {

double DisplayGeometry::backingScale() const {
    return std::max(scaleX(), scaleY());
}

Point DisplayGeometry::pointToPixel(Point p) const {
    return {(p.x - frame.minX()) * scaleX(), (frame.maxY() - p.y) * scaleY()};
}

Point DisplayGeometry::pixelToPoint(Point q) const {
    return {frame.minX() + q.x / scaleX(), frame.maxY() - q.y / scaleY()};
}

Rect DisplayGeometry::rectFromPixels(const Rect& r) const {
    double sx = scaleX();
    double sy = scaleY();
    return {frame.minX() + r.minX() / sx, frame.maxY() - r.maxY() / sy, r.width / sx, r.height / sy};
}

Point DisplayGeometry::snapToPixelGrid(Point p) const {
    double sx = scaleX();
    double sy = scaleY();
    auto clampTo = [](double v, double limit) {
        if (!(v > 0)) {
            return 0.0;
        }
        return v > limit ? limit : v;
    };
    double x = clampTo(roundHalfAway((p.x - frame.minX()) * sx), pixelWidth);
    double y = clampTo(roundHalfAway((frame.maxY() - p.y) * sy), pixelHeight);
    return {frame.minX() + x / sx, frame.maxY() - y / sy};
}

}  // namespace kalbex
