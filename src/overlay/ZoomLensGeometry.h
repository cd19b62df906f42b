#pragma once

#include <array>
#include <optional>
#include <string>

#include "core/DisplayGeometry.h"
#include "core/Geometry.h"
#include "core/PixelBuffer.h"
#include "session/ZoomSession.h"

namespace kalbex {

struct LineSegment {
    Point from;
    Point to;
    friend bool operator==(const LineSegment&, const LineSegment&) = default;
};

namespace ZoomLens {

// Height of the control strip under the lens region.
inline constexpr double controlStripHeight = 52;
inline constexpr double regionCornerRadius = 30;

// The lens view's frame in the overlay's view coordinates: beside and below the anchor, on the
// other side when that would leave the display, and never larger than the display.
Rect lensFrame(const DisplayGeometry& display, Point anchor);
// Absent when the lens is not for this display or has no anchor: the lens is then hidden.
std::optional<Rect> lensFrame(const ZoomSession& zoom, const DisplayGeometry& display);

// What assistive technology hears about a shown lens.
std::string lensAccessibilityLabel(const ZoomSession& zoom);
inline constexpr const char* lensAccessibilityHelp =
    "Available zoom levels: 2, 4, 8 and 16 times. Press plus or minus to change zoom.";

struct ControlStrip {
    Rect wheel;
    Rect mode;
};
ControlStrip controlStrip(double lensWidth);

// The part of the lens above the control strip.
Rect lensRegion(const Rect& lensBounds);

// The backing pixels of `source` (global points), widened to whole pixels plus one on every side
// so the edges of the lens are never blank, and cut to the image. Absent when nothing is left.
std::optional<Rect> sourcePixels(const DisplayGeometry& display, const Rect& source, int imageWidth,
                                 int imageHeight);

// Everything the lens canvas draws, in the canvas's coordinates (y up).
struct CanvasGeometry {
    Rect region;
    Rect source;  // global points
    int factor = 2;
    std::optional<Rect> pixels;  // what to crop from the image
    Rect destination;            // where the crop goes, meaningful when `pixels` is present
    std::array<LineSegment, 2> centreMark;
    Rect border;
    double borderWidth = 1;
    double borderRadius = regionCornerRadius;
};

// Absent when the lens has nothing to show on this display (another display, or no anchor).
std::optional<CanvasGeometry> canvasGeometry(const ZoomSession& zoom, const DisplayGeometry& display,
                                             const Rect& lensBounds, int imageWidth, int imageHeight);

}  // namespace ZoomLens

// The pixels of `pixelRect` (x and y of its top-left pixel, y down) as a buffer of their own in
// the same byte order. Absent when the rectangle holds no whole pixel or reaches outside the image.
std::optional<PixelBuffer> cropPixels(const PixelBuffer& image, const Rect& pixelRect);

}  // namespace kalbex
