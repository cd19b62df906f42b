/*
 * Computes where the zoom lens goes, what it shows and how the image maps onto it, as plain
 * geometry without painting. lensFrame() places the lens beside the anchor; canvasGeometry() takes
 * the lens bounds, cuts off the control strip and relates the source square to image pixels and to
 * a destination rectangle. cropPixels() can then copy those pixels out of the image. Points are y
 * up and image pixels y down, and the display's conversions bridge the two.
 */
#include "overlay/ZoomLensGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kalbex {

namespace ZoomLens {

namespace {

constexpr double lensWidth = 240;
constexpr double lensHeight = 292;
constexpr double pointerGap = 24;
constexpr double stripWidth = 132;
constexpr double centreMarkArm = 5;

}  // namespace

Rect lensFrame(const DisplayGeometry& display, Point anchor) {
    const Rect& f = display.frame;
    double w = std::min(f.width, lensWidth);
    double h = std::min(f.height, lensHeight);
    // On a display spanning x 0 to 1440 with the anchor at 1300, the right side would end at 1564,
    // so the lens goes left, to x = 1036.
    double x = anchor.x + pointerGap + w > f.maxX() ? anchor.x - pointerGap - w : anchor.x + pointerGap;
    double y = anchor.y - pointerGap - h < f.minY() ? anchor.y + pointerGap : anchor.y - pointerGap - h;
    // The other side may not fit either, for example on a narrow display, so the result is still
    // clamped to the display.
    Rect global = clampRect({x, y, w, h}, f);
    return global.offsetBy(-f.minX(), -f.minY());
}

std::optional<Rect> lensFrame(const ZoomSession& zoom, const DisplayGeometry& display) {
    if (!zoom.anchor || zoom.displayID != display.id) {
        return std::nullopt;
    }
    return lensFrame(display, *zoom.anchor);
}

std::string lensAccessibilityLabel(const ZoomSession& zoom) {
    return "Zoom, " + std::to_string(zoom.factor()) + " times, " + (zoom.frozen ? "frozen" : "live");
}

ControlStrip controlStrip(double width) {
    // At width 240 the strip starts at 54: the wheel covers 54 to 98 and the mode label 108 to
    // 186, a gap of 10. stripWidth must stay the sum 44 + 10 + 78.
    double c = (width - stripWidth) / 2;
    return {{c, 0, 44, 40}, {c + 54, 0, 78, 40}};
}

Rect lensRegion(const Rect& b) {
    // With y up the strip takes the lowest part of the bounds, so the region starts above it: a
    // 240 by 292 lens leaves a 240 by 240 region.
    return {b.minX(), b.minY() + controlStripHeight, b.width, b.height - controlStripHeight};
}

std::optional<Rect> sourcePixels(const DisplayGeometry& display, const Rect& s, int imageWidth,
                                 int imageHeight) {
    const Rect pixels = display.rectToPixels(s);
    double x0 = pixels.minX();
    double y0 = pixels.minY();
    double x1 = pixels.maxX();
    double y1 = pixels.maxY();
    // Pixel edges 10.3 and 20.2 become 9 and 22: rounded outwards, then one more on each side,
    // then cut to the image.
    x0 = std::max(std::floor(x0) - 1, 0.0);
    y0 = std::max(std::floor(y0) - 1, 0.0);
    x1 = std::min(std::ceil(x1) + 1, static_cast<double>(imageWidth));
    y1 = std::min(std::ceil(y1) + 1, static_cast<double>(imageHeight));
    // The negated form also rejects NaN edges, for which the comparisons are false.
    if (!(x1 > x0 && y1 > y0)) {
        return std::nullopt;
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

std::optional<CanvasGeometry> canvasGeometry(const ZoomSession& zoom, const DisplayGeometry& display,
                                             const Rect& lensBounds, int imageWidth, int imageHeight) {
    std::optional<Rect> source = zoom.sourceSquare(display);
    if (!source) {
        return std::nullopt;
    }
    CanvasGeometry g;
    g.source = *source;
    g.factor = zoom.factor();
    g.region = lensRegion(lensBounds);
    const Rect& r = g.region;
    const Rect& s = g.source;
    const double f = g.factor;

    // Without pixels the geometry is still returned, so the mark and border can be drawn without a
    // crop.
    g.pixels = sourcePixels(display, s, imageWidth, imageHeight);
    if (g.pixels) {
        // The destination comes from the widened, cut pixels, not from the source square, so the
        // scale stays exact and the source's centre lands on the region's centre. An edge 10
        // points left of that centre at factor 4 goes 40 points left of the middle.
        Rect q = display.rectFromPixels(*g.pixels);
        g.destination = {r.midX() + (q.minX() - s.midX()) * f, r.midY() + (q.minY() - s.midY()) * f,
                         q.width * f, q.height * f};
    }

    g.centreMark = {{
        {{r.midX() - centreMarkArm, r.midY()}, {r.midX() + centreMarkArm, r.midY()}},
        {{r.midX(), r.midY() - centreMarkArm}, {r.midX(), r.midY() + centreMarkArm}},
    }};

    // One backing pixel in points, 0.5 at scale 2. Insetting the path by half of it keeps the
    // whole stroke inside the region, and the radius shrinks by the same half.
    const double hairline = 1 / display.backingScale();
    g.borderWidth = hairline;
    g.border = {r.minX() + hairline / 2, r.minY() + hairline / 2, r.width - hairline, r.height - hairline};
    g.borderRadius = regionCornerRadius - hairline / 2;
    return g;
}

}  // namespace ZoomLens

std::optional<PixelBuffer> cropPixels(const PixelBuffer& image, const Rect& pixelRect) {
    // Truncation of values far outside int range is undefined, so reject those first.
    auto fits = [](double v) { return std::isfinite(v) && std::abs(v) < 1e9; };
    if (!image.isValid() || !fits(pixelRect.x) || !fits(pixelRect.y) || !fits(pixelRect.width) ||
        !fits(pixelRect.height)) {
        return std::nullopt;
    }
    const long x = static_cast<long>(pixelRect.x);
    const long y = static_cast<long>(pixelRect.y);
    const long w = static_cast<long>(pixelRect.width);
    const long h = static_cast<long>(pixelRect.height);
    // Each value is below 1e9 in size, so the sums stay below 2e9 and fit even a 32-bit long.
    if (w < 1 || h < 1 || x < 0 || y < 0 || x + w > image.width() || y + h > image.height()) {
        return std::nullopt;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
    std::vector<std::uint8_t> bytes(rowBytes * static_cast<std::size_t>(h));
    for (long i = 0; i < h; ++i) {
        const std::uint8_t* row = image.pixel(static_cast<int>(x), static_cast<int>(y + i));
        std::copy(row, row + rowBytes, bytes.begin() + static_cast<std::ptrdiff_t>(rowBytes * i));
    }
    return PixelBuffer(static_cast<int>(w), static_cast<int>(h), std::move(bytes), image.blueFirst());
}

}  // namespace kalbex
