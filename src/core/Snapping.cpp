/*
 * Finds the coordinates a guide can snap to and picks the one near enough. guideLineCandidates
 * looks for colour boundaries in the captured pixels around the pointer, while guideSnapTargets
 * collects display edges, selections and other guides. Both return plain coordinates on one axis,
 * the form nearestWithin takes as its candidates. The functions keep no state between calls.
 */
#include "core/Snapping.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kalbex {

double nearestWithin(const std::vector<double>& candidates, double v) {
    if (candidates.empty()) {
        return v;
    }
    double best = candidates.front();
    for (double c : candidates) {
        if (std::abs(c - v) < std::abs(best - v)) {
            best = c;
        }
    }
    // The limit is inclusive: with v = 100, a candidate at 106 is taken and one at 106.5 leaves v
    // as it is.
    return std::abs(best - v) <= snapDistance ? best : v;
}

// The byte order can be ignored because colorDifference takes the largest of the three channel
// gaps, which is the same with red and blue exchanged.
std::vector<double> guideLineCandidates(int width, int height, std::span<const std::uint8_t> bytes,
                                        bool /*blueFirst*/, bool horizontal, const DisplayGeometry& geometry,
                                        double x, double y, double t) {
    std::vector<double> result;
    if (width < 2 || height < 2 || !pixelsValid(width, height, bytes)) {
        return result;
    }
    const double sx = geometry.scaleX();
    const double sy = geometry.scaleY();
    if (!(std::isfinite(sx) && sx > 0 && std::isfinite(sy) && sy > 0)) {
        return result;
    }
    const Point pixel = geometry.pointToPixel({x, y});
    if (!std::isfinite(pixel.x) || !std::isfinite(pixel.y)) {
        return result;
    }

    const double q = horizontal ? pixel.y : pixel.x;
    const double searchScale = horizontal ? sy : sx;
    const double along = horizontal ? pixel.x : pixel.y;
    const double alongScale = horizontal ? sx : sy;
    const int searchLimit = horizontal ? height : width;
    const int alongLimit = horizontal ? width : height;

    // Everything stays in double until it is known to lie inside the image: a far-away pointer or an
    // extreme scale would overflow an int.
    const double radius = std::ceil(searchScale * 10);
    // At least one pixel, so that a tiny scale still spreads the samples instead of putting all
    // nine on the centre.
    const double band = std::max(std::trunc(alongScale * 6), 1.0);
    const double centre = roundHalfAway(along);
    const double base = std::trunc(q);
    // Starts at 1 because boundary i compares pixel i - 1 with pixel i; starting at 0 would read
    // before the image.
    const double first = std::max(base - radius, 1.0);
    const double last = std::min(base + radius, static_cast<double>(searchLimit - 1));
    if (last < first) {
        return result;
    }

    int positions[9];
    int valid = 0;
    // Nine samples from centre - band to centre + band. At a scale of 2 the band is 12 and they
    // lie 3 pixels apart; at a scale of 1 it is 6 and the floor gives the offsets -6, -5, -3, -2,
    // 0, 1, 3, 4, 6. Samples outside the image are dropped, not clamped, so edge pixels gain no
    // extra votes.
    for (int k = 0; k < 9; ++k) {
        double a = centre - band + std::floor(k * band / 4);
        if (a >= 0 && a < alongLimit) {
            positions[valid++] = static_cast<int>(a);
        }
    }
    if (valid == 0) {
        return result;
    }

    auto at = [&](int px, int py) {
        return bytes.data() + (static_cast<std::size_t>(py) * static_cast<std::size_t>(width) + px) * 4;
    };
    const int from = static_cast<int>(first);
    const int to = static_cast<int>(last);
    for (int i = from; i <= to; ++i) {
        int count = 0;
        for (int k = 0; k < valid; ++k) {
            int a = positions[k];
            double d = horizontal ? colorDifference(at(a, i - 1), at(a, i))
                                  : colorDifference(at(i - 1, a), at(i, a));
            if (d > t) {
                ++count;
            }
        }
        // A strict majority of the samples that were kept: 5 of 9, or 3 of the 5 left when the
        // centre is at 0. With 8 kept, 4 are not enough.
        if (count > valid / 2) {
            result.push_back(horizontal ? geometry.pixelToY(i) : geometry.pixelToX(i));
        }
    }
    return result;
}

std::vector<double> guideSnapTargets(bool horizontal, const DisplayGeometry& geometry,
                                     const std::vector<Selection>& selections,
                                     const std::vector<Guide>& guides, std::optional<Uuid> excludedGuide) {
    std::vector<double> result;
    result.reserve(2 + selections.size() * 3 + guides.size());
    const Rect& frame = geometry.frame;
    if (horizontal) {
        result.insert(result.end(), {frame.minY(), frame.maxY()});
    } else {
        result.insert(result.end(), {frame.minX(), frame.maxX()});
    }
    for (const Selection& s : selections) {
        const Rect& r = s.rect;
        if (horizontal) {
            result.insert(result.end(), {r.minY(), r.midY(), r.maxY()});
        } else {
            result.insert(result.end(), {r.minX(), r.midX(), r.maxX()});
        }
    }
    for (const Guide& g : guides) {
        // With no excludedGuide the last comparison holds for any id, so no guide is left out by
        // it.
        if (g.horizontal == horizontal && g.displayID == geometry.id && g.id != excludedGuide) {
            result.push_back(g.position);
        }
    }
    return result;
}

}  // namespace kalbex
