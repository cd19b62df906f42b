/*
 * Walks from a start pixel along a row or column until the picture changes, and reports where.
 * scanEdge steps outwards pixel by pixel and lets up to nine parallel sample lines vote on three
 * signs of an edge: a strong step, a weak step on calm ground, or a large change within a longer
 * reach. scanEdges runs it left, right, up and down from one point and joins the four results into
 * a rectangle.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/Geometry.h"
#include "core/PixelBuffer.h"

namespace kalbex::test {

// The scanner read straight from the description, without shortcuts: every line, every count,
// doubles from colorDifference. Only d > 3 × texture is compared in whole channel steps, its exact
// value. Takes start, cross and b already in range, step +1 or -1, and a scale small enough that
// s × 8 is a whole int; shared by the unit tests and the fuzz target.
struct EdgeScanReference {
    int width, height;
    // A view, not a copy: the image's bytes must outlive this object.
    std::span<const std::uint8_t> bytes;

    // Going forward the result is the first pixel past the edge, going back the last one before
    // it, so right - left is a width of at least 1.
    int scanEdge(int start, int cross, bool horizontal, int step, double t, double s, int b) const {
        int L = horizontal ? width : height;
        int C = horizontal ? height : width;
        int r = std::max(static_cast<int>(std::round(s * 8)), 2);
        auto pixel = [&](int a, int c) {
            int x = horizontal ? a : c;
            int y = horizontal ? c : a;
            return &bytes[(std::size_t(y) * width + x) * 4];
        };
        auto clampL = [&](int v) { return std::clamp(v, 0, L - 1); };
        std::vector<int> lines;
        for (int k = 0; k <= 8; ++k) {
            // For b = 6 the offsets are -6 -5 -3 -2 0 1 3 4 6. For b below 4 some repeat, and a
            // repeated line votes each time. k = 4 gives cross itself, so the list is never empty.
            int c = cross - b + k * b / 4;
            if (c >= 0 && c < C) {
                lines.push_back(c);
            }
        }
        int valid = static_cast<int>(lines.size());
        int prev = start;
        for (;;) {
            int pos = prev + step;
            if (pos < 0 || pos >= L) {
                return step == -1 ? 0 : L;
            }
            int strong = 0;
            int weak = 0;
            for (int c : lines) {
                double d = colorDifference(pixel(prev, c), pixel(pos, c));
                if (d > t) {
                    ++strong;
                } else if (d > t / 2) {
                    // Texture is the larger change over r pixels on either side, leading away from
                    // the step.
                    int behind = clampL(prev - step * r);
                    int ahead = clampL(pos + step * r);
                    double texture = std::max(colorDifference(pixel(prev, c), pixel(behind, c)),
                                              colorDifference(pixel(pos, c), pixel(ahead, c)));
                    // With d at 33 steps and texture at 11, 33 > 33 fails; 34 passes.
                    if (std::lround(d * 255) > 3 * std::lround(texture * 255)) {
                        ++weak;
                    }
                }
            }
            // More than half must agree: 5 of 9 lines, or 3 of 5 near a border.
            if (strong + weak > valid / 2) {
                return step == -1 ? prev : pos;
            }
            int far = clampL(prev + step * r);
            int farCount = 0;
            for (int c : lines) {
                if (colorDifference(pixel(prev, c), pixel(far, c)) > t) {
                    ++farCount;
                }
            }
            // Catches ramps whose single steps are too small to count; the edge is then placed at
            // the steepest step within reach.
            if (farCount > valid / 2) {
                int n = std::abs(far - prev);
                double best = 0;
                int result = prev;
                for (int i = 0; i < n; ++i) {
                    int a0 = prev + step * i;
                    int a1 = a0 + step;
                    std::vector<double> values;
                    for (int c : lines) {
                        values.push_back(colorDifference(pixel(a0, c), pixel(a1, c)));
                    }
                    std::sort(values.begin(), values.end());
                    // The middle value, or the lower of the two middle ones for an even count, so
                    // a few odd lines cannot decide.
                    double m = values[(values.size() - 1) / 2];
                    // Strict, so among equal steps the one nearest the start wins: an even ramp
                    // ends where it begins.
                    if (m > best) {
                        best = m;
                        result = a0;
                    }
                }
                return step == -1 ? result : result + 1;
            }
            prev = pos;
        }
    }

    // x and y inside the image.
    Rect scanEdges(double x, double y, double t, double s) const {
        int cx = std::clamp(static_cast<int>(x), 0, width - 1);
        int cy = std::clamp(static_cast<int>(y), 0, height - 1);
        // Half the width of the sampled band: 6 pixels at scale 1, 3 at 0.5.
        int b = std::max(static_cast<int>(std::round(s * 6)), 1);
        int left = scanEdge(cx, cy, true, -1, t, s, b);
        int right = scanEdge(cx, cy, true, 1, t, s, b);
        // Vertical scans run along y, so the start and cross coordinates swap.
        int top = scanEdge(cy, cx, false, -1, t, s, b);
        int bottom = scanEdge(cy, cx, false, 1, t, s, b);
        return Rect(left, top, right - left, bottom - top);
    }
};

}  // namespace kalbex::test
