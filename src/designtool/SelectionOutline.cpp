/*
 * Finds a blue rectangle of known size by counting outline-blue pixels per column and per row of
 * the search area, then pairing thin, dense runs whose gap matches the expected size. The counts
 * say how much blue a line holds but not where, so the single pair left on each axis must also
 * agree in scale with the other and then pass a pixel-by-pixel walk along all four sides.
 * Ambiguity at any stage yields nullopt rather than a best guess.
 */
#include "designtool/SelectionOutline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace kalbex {

namespace {

constexpr double minimumOutlineSize = 40;
constexpr double lineCoverage = 0.8;  // of the expected span, for a column or row to be a line candidate
constexpr int thickestLine = 8;
constexpr double pairTolerance = 0.006;
constexpr double pairSlack = 2;
constexpr double maximumAspectError = 2;
constexpr double solidLine = 0.9;

struct Run {
    int start = 0;
    int end = 0;  // exclusive
    int length() const { return end - start; }
};

struct Pair {
    Run first;
    Run second;
};

// The byte order only swaps red and blue; green is the second byte either way, and a fourth byte
// is not looked at.
bool isOutlineBlue(const std::uint8_t* p, bool blueFirst) {
    int red = blueFirst ? p[2] : p[0];
    int green = p[1];
    int blue = blueFirst ? p[0] : p[2];
    return red < 65 && green >= 111 && green <= 184 && blue > 215;
}

// Runs are half-open, so one that reaches the last index ends at counts.size().
std::vector<Run> runsAtLeast(const std::vector<int>& counts, double threshold) {
    std::vector<Run> runs;
    int n = static_cast<int>(counts.size());
    for (int i = 0; i < n;) {
        if (counts[i] < threshold) {
            ++i;
            continue;
        }
        int start = i;
        while (i < n && counts[i] >= threshold) {
            ++i;
        }
        runs.push_back({start, i});
    }
    return runs;
}

// Thin line pairs whose inner gap is the expected size.
std::vector<Pair> linePairs(const std::vector<Run>& runs, double expected) {
    std::vector<Pair> pairs;
    // Written as i + 1 < size because size() - 1 would wrap around on an empty list.
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
        if (runs[i].length() > thickestLine) {
            continue;
        }
        for (std::size_t j = i + 1; j < runs.size(); ++j) {
            if (runs[j].length() > thickestLine) {
                continue;
            }
            // The gap runs from the exclusive end of one line to the start of the next, which is
            // the interior without the strokes. With runs 10-12 and 512-514 it is 500; for an
            // expected 497 the allowance is 0.006 * 497 + 2 = 4.98, so the pair is kept.
            double gap = runs[j].start - runs[i].end;
            if (std::abs(gap - expected) <= pairTolerance * expected + pairSlack) {
                pairs.push_back({runs[i], runs[j]});
            }
        }
    }
    return pairs;
}

// Picks the densest column or row of a run several pixels thick, the lowest index on a tie, so
// that a faint edge of the stroke is not the one tested for solidity.
int strongestLine(const std::vector<int>& counts, const Run& run) {
    int best = run.start;
    for (int i = run.start + 1; i < run.end; ++i) {
        if (counts[i] > counts[best]) {
            best = i;
        }
    }
    return best;
}

}  // namespace

std::optional<Rect> findSelectionOutline(const PixelBuffer& image, const Rect& searchRect, Size designSize,
                                         Size pixelsPerDesignUnit, std::stop_token token) {
    // A NaN would pass through the clamp below, and its conversion to int is undefined.
    if (!image.isValid() || !std::isfinite(searchRect.x) || !std::isfinite(searchRect.y) ||
        !std::isfinite(searchRect.width) || !std::isfinite(searchRect.height)) {
        return std::nullopt;
    }
    const int width = image.width();
    const int height = image.height();
    // Clamped before the conversion so that no coordinate, however large, overflows an int.
    auto pixelRange = [](double lo, double hi, int limit) {
        double l = std::clamp(lo, 0.0, static_cast<double>(limit));
        double u = std::clamp(hi, 0.0, static_cast<double>(limit));
        // Rounds outward so that partly covered edge pixels are searched too; the upper bound is
        // exclusive.
        return std::pair{static_cast<int>(std::floor(l)), static_cast<int>(std::ceil(u))};
    };
    const auto [x0, x1] = pixelRange(searchRect.minX(), searchRect.maxX(), width);
    const auto [y0, y1] = pixelRange(searchRect.minY(), searchRect.maxY(), height);
    const double w = designSize.width;
    const double h = designSize.height;
    const double expectedWidth = w * pixelsPerDesignUnit.width;
    const double expectedHeight = h * pixelsPerDesignUnit.height;
    // Stated as a negated conjunction so that a NaN size or scale, for which every comparison is
    // false, is rejected as well.
    if (!(x1 > x0 && y1 > y0 && w > 0 && h > 0 && expectedWidth >= minimumOutlineSize &&
          expectedHeight >= minimumOutlineSize && expectedWidth < x1 - x0 && expectedHeight < y1 - y0)) {
        return std::nullopt;
    }

    const bool blueFirst = image.blueFirst();
    // Sized to the whole image so that indices are image coordinates. Entries outside the search
    // range stay 0 and cannot form a run, since the threshold is at least 0.8 * 40 = 32.
    std::vector<int> columnCounts(width, 0);
    std::vector<int> rowCounts(height, 0);
    for (int y = y0; y < y1; ++y) {
        if (token.stop_requested()) {
            return std::nullopt;
        }
        int row = 0;
        for (int x = x0; x < x1; ++x) {
            int blue = isOutlineBlue(image.pixel(x, y), blueFirst) ? 1 : 0;
            columnCounts[x] += blue;
            row += blue;
        }
        rowCounts[y] = row;
    }

    // The axes cross over: a vertical line is as long as the outline is high, but its partner lies
    // one width away. For an expected 300 x 100, a column needs 80 blue pixels and its partner
    // must be about 300 away.
    auto columnPairs = linePairs(runsAtLeast(columnCounts, lineCoverage * expectedHeight), expectedWidth);
    auto rowPairs = linePairs(runsAtLeast(rowCounts, lineCoverage * expectedWidth), expectedHeight);
    if (columnPairs.size() != 1 || rowPairs.size() != 1) {
        return std::nullopt;
    }
    const Pair& columns = columnPairs.front();
    const Pair& rows = rowPairs.front();
    const int x = columns.first.end;
    const int y = rows.first.end;
    const int outlineWidth = columns.second.start - x;
    const int outlineHeight = rows.second.start - y;
    // Compares the scale found on each axis, as an error in design units over the longer side. A
    // 200 x 100 layer found as 400 x 203 fits the pair tolerance at scale 2, yet gives 200 * |2 -
    // 2.03| = 6 and is rejected.
    if (std::max(w, h) * std::abs(outlineWidth / w - outlineHeight / h) > maximumAspectError) {
        return std::nullopt;
    }

    // Strictly more than the rounded-down share: a span of 105 gives 94, so 95 blue pixels are
    // needed.
    auto solid = [](int count, int span) { return count > static_cast<int>(std::floor(solidLine * span)); };
    // The earlier counts took in the full search height, where unrelated blue could add up; this
    // recount covers only the rows between the two horizontal lines.
    for (int lineX :
         {strongestLine(columnCounts, columns.first), strongestLine(columnCounts, columns.second)}) {
        int count = 0;
        for (int row = y; row < y + outlineHeight; ++row) {
            count += isOutlineBlue(image.pixel(lineX, row), blueFirst) ? 1 : 0;
        }
        if (!solid(count, outlineHeight)) {
            return std::nullopt;
        }
    }
    for (int lineY : {strongestLine(rowCounts, rows.first), strongestLine(rowCounts, rows.second)}) {
        int count = 0;
        for (int column = x; column < x + outlineWidth; ++column) {
            count += isOutlineBlue(image.pixel(column, lineY), blueFirst) ? 1 : 0;
        }
        if (!solid(count, outlineWidth)) {
            return std::nullopt;
        }
    }
    return Rect(x, y, outlineWidth, outlineHeight);
}

}  // namespace kalbex
