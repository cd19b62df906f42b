// The edge scanner against the plain reading of it that the unit tests use (tests/core/
// EdgeScanReference.h). The header of core/EdgeScan.h does not spell out the step, far and gradient
// tests, so that reading, not the header alone, is what pins the results; what the header does say
// (clamping of odd starts and scales, one side per direction, stops, invalid pixels, byte order) is
// checked on its own.
//
// Input: flags, x, y, tolerance, scale, band, start and cross bytes, then an image (FuzzInput.h).
// Flags: 1 odd pointer coordinates, 2 pixels missing, 4 stop requested, 8 scan along a row, 16 scan
// backwards.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <stop_token>

#include "FuzzInput.h"
#include "core/EdgeScan.h"
#include "core/EdgeScanReference.h"
#include "core/PixelBuffer.h"

using namespace kalbex;
using fuzz::require;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// A pointer coordinate: a pixel with a quarter fraction, or one of the odd values the header names.
double readCoordinate(std::uint8_t code, int limit, bool odd) {
    static constexpr double oddValues[] = {notANumber, -infinity, infinity, -0.9, 1e300, -1e300, -5, 1e9};
    if (odd) {
        return oddValues[code % 8];
    }
    return code % limit + (code / limit % 4) * 0.25;
}

// The header: truncated toward zero and clamped into the image, NaN as 0.
int clampedStart(double v, int limit) {
    return std::isnan(v) ? 0 : static_cast<int>(std::clamp(std::trunc(v), 0.0, limit - 1.0));
}

double readScale(std::uint8_t code) {
    static constexpr double scales[] = {1, 2,  1.25, 1.5,        1.75,     0.5,       3,     0.25,
                                        4, -3, 0,    notANumber, infinity, -infinity, 1e300, 100};
    return scales[code % 16];
}

// The scale the reference gets for the same answer. Not a finite number counts as 1 (header). A huge
// one changes nothing past the point where the band (6 s) leaves only the middle line inside a
// 48-pixel image and the reach (8 s) passes its far side: s = 100 is well past it.
double referenceScale(double s) {
    if (!std::isfinite(s)) {
        return 1;
    }
    return std::min(s, 100.0);
}

// The band half-width scanEdge is given: odd values at both ends of int and small ones. The header
// makes anything below 1 count as 1; past 4 × 48 + 8 only the middle line lies inside the image.
int readBand(std::uint8_t code) {
    switch (code % 32) {
        case 0:
            return INT_MIN;
        case 1:
            return INT_MAX;
        case 2:
            return 0;
        case 3:
            return -7;
        default:
            return code % 32 - 3;
    }
}

int referenceBand(int b) {
    return std::clamp(b, 1, 1000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    const std::uint8_t flags = in.byte();
    const std::uint8_t xCode = in.byte();
    const std::uint8_t yCode = in.byte();
    const double t = fuzz::readTolerance(in);
    const double s = readScale(in.byte());
    const int b = readBand(in.byte());
    const int start = in.byte() - 64;
    const int cross = in.byte() - 64;
    const fuzz::Image image = fuzz::readImage(in);
    const int w = image.width;
    const int h = image.height;
    const bool horizontal = flags & 8;
    const int step = flags & 16 ? -1 : 1;
    const int length = horizontal ? w : h;

    std::span<const std::uint8_t> bytes = image.bytes;
    if (flags & 2) {
        bytes = bytes.first(bytes.size() - 1 - xCode % 4);
        require(scanEdges(w, h, bytes, false, 0, 0, t, s) == Rect(0, 0, w, h),
                "missing pixels: not the whole image");
        const int edge = scanEdge(w, h, bytes, false, start, cross, horizontal, step, t, s, b);
        require(edge == (step < 0 ? 0 : length), "missing pixels: not the border");
        return 0;
    }

    const double x = readCoordinate(xCode, w, flags & 1);
    const double y = readCoordinate(yCode, h, flags & 1);
    const int cx = clampedStart(x, w);
    const int cy = clampedStart(y, h);
    const test::EdgeScanReference reference{w, h, bytes};
    const double rs = referenceScale(s);

    const Rect found = scanEdges(w, h, bytes, false, x, y, t, s);
    require(found == reference.scanEdges(cx, cy, t, rs), "scanEdges differs from the plain reading");
    require(found.minX() >= 0 && found.minX() <= cx && found.maxX() > cx && found.maxX() <= w,
            "columns do not hold the start inside the image");
    require(found.minY() >= 0 && found.minY() <= cy && found.maxY() > cy && found.maxY() <= h,
            "rows do not hold the start inside the image");

    // Each side is scanEdge in that direction, with the band of the scale.
    const int band = scanBandHalfWidth(s);
    require(found.minX() == scanEdge(w, h, bytes, false, cx, cy, true, -1, t, s, band), "left side");
    require(found.maxX() == scanEdge(w, h, bytes, false, cx, cy, true, 1, t, s, band), "right side");
    require(found.minY() == scanEdge(w, h, bytes, false, cy, cx, false, -1, t, s, band), "top side");
    require(found.maxY() == scanEdge(w, h, bytes, false, cy, cx, false, 1, t, s, band), "bottom side");

    // Byte order plays no part.
    require(scanEdges(PixelBuffer(w, h, image.bytes, true), x, y, t, s) == found,
            "blueFirst changed the scan");

    if (flags & 4) {
        std::stop_source source;
        source.request_stop();
        require(scanEdges(w, h, bytes, false, x, y, t, s, source.get_token()) == Rect(0, 0, w, h),
                "a stopped scan is not the whole image");
    }

    // One direction on its own, with out-of-range starts, crosses, steps and bands.
    const int edge = scanEdge(w, h, bytes, false, start, cross, horizontal, step, t, s, b);
    const int startIn = std::clamp(start, 0, length - 1);
    const int crossIn = std::clamp(cross, 0, (horizontal ? h : w) - 1);
    require(edge == reference.scanEdge(startIn, crossIn, horizontal, step, t, rs, referenceBand(b)),
            "scanEdge differs from the plain reading");
    require(step > 0 ? edge > startIn && edge <= length : edge >= 0 && edge <= startIn,
            "scanEdge ended on the wrong side of its start");
    return 0;
}
