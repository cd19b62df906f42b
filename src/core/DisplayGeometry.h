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

    // The one conversion between global points and this display's backing pixels; every other
    // place goes through these. Per axis: a global x or y as a pixel column or row, and back.
    // A result within a millionth of a whole pixel is that pixel: on fractional scales a grid
    // position converted to points and back lands just below it, and callers truncate.
    double xToPixel(double x) const { return wholeIfNear((x - frame.minX()) * scaleX()); }
    double yToPixel(double y) const { return wholeIfNear((frame.maxY() - y) * scaleY()); }
    double pixelToX(double column) const { return frame.minX() + column / scaleX(); }
    double pixelToY(double row) const { return frame.maxY() - row / scaleY(); }

    Point pointToPixel(Point p) const;
    Point pixelToPoint(Point q) const;
    // A rectangle's edges converted one by one, so the far edges land where the near edges of the
    // neighbouring rectangles do.
    Rect rectToPixels(const Rect& r) const;
    Rect rectFromPixels(const Rect& r) const;

    // Whether the point lies on one of this display's pixels. Pixel rows run top-down, so the top
    // edge (the top row) is inside and the bottom edge belongs to the display below; side by side
    // or stacked, every pixel belongs to exactly one display.
    bool contains(Point p) const {
        return p.x >= frame.minX() && p.x < frame.maxX() && p.y > frame.minY() && p.y <= frame.maxY();
    }

    // The nearest backing-pixel grid position on the display, far edges included. A coordinate
    // that is not a number lands on the near edge.
    Point snapToPixelGrid(Point p) const;

    friend bool operator==(const DisplayGeometry&, const DisplayGeometry&) = default;

  private:
    static double wholeIfNear(double v);
};

struct CapturedDisplay {
    DisplayGeometry geometry;
    PixelBuffer image;

    friend bool operator==(const CapturedDisplay&, const CapturedDisplay&) = default;
};

}  // namespace kalbex
