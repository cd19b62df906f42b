// The content search against a reading of its header (core/ContentBounds.h), which defines the box
// exactly: every pixel of the region, compared with its left and upper neighbours inside it
// (tests/core/ContentBoundsReference.h, shared with the unit tests). Apart from it: a smaller
// tolerance finds at least the same box, and the header's odd cases.
//
// Input: flags, the rectangle's x, y, width and height (signed bytes), a byte of quarter fractions,
// the tolerance, then an image (FuzzInput.h). Flags: 1 quarter fractions, 2 an odd value in one of the
// rectangle's numbers, 4 pixels missing, 8 stop requested.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <stop_token>

#include "FuzzInput.h"
#include "core/ContentBounds.h"
#include "core/ContentBoundsReference.h"
#include "core/PixelBuffer.h"

using namespace kalbex;
using fuzz::require;

namespace {

bool contains(const Rect& outer, const Rect& inner) {
    return outer.minX() <= inner.minX() && inner.maxX() <= outer.maxX() && outer.minY() <= inner.minY() &&
           inner.maxY() <= outer.maxY();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    const std::uint8_t flags = in.byte();
    double numbers[4];
    for (double& v : numbers) {
        v = in.signedByte();
    }
    const std::uint8_t fractions = in.byte();
    const double t = fuzz::readTolerance(in);
    const fuzz::Image image = fuzz::readImage(in);
    const int w = image.width;
    const int h = image.height;

    if (flags & 1) {
        for (int i = 0; i < 4; ++i) {
            numbers[i] += (fractions >> (2 * i) & 3) * 0.25;
        }
    }
    bool finite = true;
    if (flags & 2) {
        static constexpr double odd[] = {std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(), 1e300};
        numbers[fractions % 4] = odd[fractions / 4 % 4];
        finite = std::isfinite(numbers[fractions % 4]);
    }
    const Rect rect(numbers[0], numbers[1], numbers[2], numbers[3]);

    std::span<const std::uint8_t> bytes = image.bytes;
    if (flags & 4) {
        bytes = bytes.first(bytes.size() - 1 - fractions % 4);
        require(!contentBounds(w, h, bytes, false, rect, t), "missing pixels gave a box");
        return 0;
    }

    const std::optional<Rect> found = contentBounds(w, h, bytes, false, rect, t);
    if (!finite) {
        require(!found, "a rectangle that is not finite gave a box");
        return 0;
    }
    require(found == test::contentBoundsReference(w, h, bytes, rect, t),
            "differs from the reading of its header");
    if (found) {
        const Rect region = rect.standardized().intersection(Rect(0, 0, w, h));
        require(found->width > 0 && found->height > 0, "an empty box");
        require(
            contains(Rect(std::floor(region.minX()), std::floor(region.minY()), region.width, region.height),
                     *found),
            "the box leaves the region");
    }

    // Every edge at t is one at any smaller tolerance too, so the box there holds this one.
    if (found && t > -1) {
        const std::optional<Rect> looser = contentBounds(w, h, bytes, false, rect, t - 0.05);
        require(looser && contains(*looser, *found), "a smaller tolerance lost part of the box");
    }

    require(contentBounds(PixelBuffer(w, h, image.bytes, true), rect, t) == found,
            "blueFirst changed the box");

    if (flags & 8) {
        std::stop_source source;
        source.request_stop();
        require(!contentBounds(w, h, bytes, false, rect, t, source.get_token()),
                "a stopped search gave a box");
    }
    return 0;
}
