#pragma once

#include <cstdint>

#include "core/Geometry.h"
#include "core/PixelBuffer.h"

namespace kalbex {

// One display: its area in global points (origin lower-left of the primary display, y up) and its
// size in backing pixels (origin top-left of its image, y down).
struct DisplayGeometry {
    std::uint32_t id = 0;
    Rect frame;
    int pixelWidth = 0;
    int pixelHeight = 0;

    // Backing pixels per point on each axis, and the larger of the two.
    double scaleX() const { return pixelWidth / frame.width; }
    double scaleY() const { return pixelHeight / frame.height; }
    double backingScale() const;

    Point pointToPixel(Point p) const;
    Point pixelToPoint(Point q) const;
    Rect rectFromPixels(const Rect& r) const;

    // The nearest backing-pixel grid position on the display, far edges included. A coordinate
    // that is not a number lands on the near edge.
    Point snapToPixelGrid(Point p) const;

    friend bool operator==(const DisplayGeometry&, const DisplayGeometry&) = default;
};

struct CapturedDisplay {
    DisplayGeometry geometry;
    PixelBuffer image;

    friend bool operator==(const CapturedDisplay&, const CapturedDisplay&) = default;
};

}  // namespace kalbex
