/*
 * Tests changedArea() and opaqueRectangles(), first against tables worked out by hand and then on
 * random images judged by slow checks that look at every pixel. For changedArea(), touched() flips
 * bytes in a copy of a pattern() image, and the result must equal the listed rectangle or the box
 * that boundingBoxOfChanges() finds. For opaqueRectangles(), draw() turns rows of text into ARGB
 * pixels, and expectExactCover() counts how often the returned rectangles cover each pixel.
 */
#include "overlay/PixelAreas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace kalbex {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in PixelRect's own
// namespace and outside the unnamed one below. Failures then show the four numbers instead of raw
// bytes.
void PrintTo(const PixelRect& r, std::ostream* os) {
    *os << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}

namespace {

// An image whose every byte differs from its neighbours.
std::vector<std::uint8_t> pattern(int width, int height) {
    std::vector<std::uint8_t> bytes(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The values step by 7 modulo 256: 3, 10, 17 and so on. As 7 is odd, they repeat only
        // after 256 bytes, which is 64 pixels.
        bytes[i] = std::uint8_t(i * 7 + 3);
    }
    return bytes;
}

// `bytes` with one byte of each of `pixels` changed.
std::vector<std::uint8_t> touched(std::vector<std::uint8_t> bytes, int width,
                                  const std::vector<std::pair<int, int>>& pixels, int byte = 0) {
    for (auto [x, y] : pixels) {
        // The flip always alters the byte, but a pixel listed twice gets its old value back. The
        // random test can draw such pairs, so it takes its expected box from the two images and
        // not from the list.
        bytes[(std::size_t(y) * width + x) * 4 + byte] ^= 0x40;
    }
    return bytes;
}

// The bounding box of the differing pixels, by looking at every one.
PixelRect boundingBoxOfChanges(const PixelBuffer& a, const PixelBuffer& b) {
    // The minimums start past the last pixel and the maximums before the first, so the first
    // difference sets all four. If maxX is still -1 at the end, nothing differed and the result is
    // the empty rectangle.
    int minX = a.width(), minY = a.height(), maxX = -1, maxY = -1;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!std::equal(a.pixel(x, y), a.pixel(x, y) + 4, b.pixel(x, y))) {
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
        }
    }
    return maxX < 0 ? PixelRect{} : PixelRect{minX, minY, maxX - minX + 1, maxY - minY + 1};
}

TEST(ChangedArea, BoundsTheChangedPixelsInTheViewsUnits) {
    struct Case {
        const char* what;
        int width;
        int height;
        std::vector<std::pair<int, int>> changed;
        int viewWidth;
        int viewHeight;
        PixelRect area;
        // Which of the pixel's four bytes is flipped. It stays last so that rows can leave it out.
        int byte = 0;
    };
    // The expected area is in view units, widened outwards to whole ones. With 6 pixels across 4
    // units a pixel is 2/3 of a unit wide: pixel 1 spans 0.67 to 1.33 and touches units 0 and 1,
    // while pixel 3 spans 2 to 2.67 and stays within unit 2.
    const std::vector<Case> cases = {
        {"nothing changed", 8, 6, {}, 8, 6, {}},
        {"one pixel inside", 8, 6, {{3, 2}}, 8, 6, {3, 2, 1, 1}},
        {"the top-left pixel", 8, 6, {{0, 0}}, 8, 6, {0, 0, 1, 1}},
        {"the bottom-right pixel", 8, 6, {{7, 5}}, 8, 6, {7, 5, 1, 1}},
        {"only the fourth byte of a pixel", 8, 6, {{4, 4}}, 8, 6, {4, 4, 1, 1}, 3},
        {"a whole row", 8, 6, {{0, 2}, {7, 2}}, 8, 6, {0, 2, 8, 1}},
        {"a lower row reaches further left", 8, 6, {{5, 1}, {0, 4}}, 8, 6, {0, 1, 6, 4}},
        {"an upper row reaches further right", 8, 6, {{6, 1}, {2, 3}, {3, 3}}, 8, 6, {2, 1, 5, 3}},
        {"rows between changes are unchanged", 8, 6, {{2, 0}, {2, 5}}, 8, 6, {2, 0, 1, 6}},
        {"twice the pixels of the view", 8, 6, {{3, 2}}, 4, 3, {1, 1, 1, 1}},
        {"twice the pixels, a pair on a unit", 8, 6, {{2, 2}, {3, 3}}, 4, 3, {1, 1, 1, 1}},
        {"a scale of 1.5 rounds outwards", 6, 6, {{1, 1}}, 4, 4, {0, 0, 2, 2}},
        {"a scale of 1.5, a pixel inside a unit", 6, 6, {{3, 3}}, 4, 4, {2, 2, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> bytes = pattern(c.width, c.height);
        const PixelBuffer shown(c.width, c.height, bytes);
        // touched() takes the bytes by value, so `bytes` still matches what `shown` was built
        // from.
        const PixelBuffer next(c.width, c.height, touched(bytes, c.width, c.changed, c.byte));
        EXPECT_EQ(changedArea(shown, next, c.viewWidth, c.viewHeight), c.area);
    }
}

TEST(ChangedArea, IsTheWholeViewWhenTheImagesCannotBeCompared) {
    const PixelBuffer shown(10, 8, pattern(10, 8));
    struct Case {
        const char* what;
        PixelBuffer shown;
        PixelBuffer next;
    };
    // In the last case both buffers get the same bytes and differ only in the flag, so equal bytes
    // alone must not count as unchanged. The expected area is the 5 by 4 view, not the 10 by 8
    // image.
    const std::vector<Case> cases = {
        {"nothing shown yet", PixelBuffer(), shown},
        {"no new pixels", shown, PixelBuffer()},
        {"another width", shown, PixelBuffer(9, 8, pattern(9, 8))},
        {"another height", shown, PixelBuffer(10, 9, pattern(10, 9))},
        {"another byte order", shown, PixelBuffer(10, 8, pattern(10, 8), true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(changedArea(c.shown, c.next, 5, 4), (PixelRect{0, 0, 5, 4}));
    }
}

TEST(ChangedArea, AtOneToOneIsTheBoundingBoxOfEveryDifferingPixel) {
    // The scan skips what cannot widen the box found so far; a box of every pixel must agree.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        const int width = 1 + int(random() % 9);
        const int height = 1 + int(random() % 7);
        std::vector<std::pair<int, int>> changed;
        // Between none and four pixels change, so some rounds compare equal images and expect the
        // empty rectangle.
        for (int n = int(random() % 5); n > 0; --n) {
            changed.emplace_back(int(random() % width), int(random() % height));
        }
        const std::vector<std::uint8_t> bytes = pattern(width, height);
        const PixelBuffer shown(width, height, bytes);
        const PixelBuffer next(width, height, touched(bytes, width, changed, int(random() % 4)));
        EXPECT_EQ(changedArea(shown, next, width, height), boundingBoxOfChanges(shown, next))
            << width << "x" << height << ", round " << round;
    }
}

// An image drawn as text: '#' opaque, '+' half opaque (alpha 128), '-' just under (127), '.' clear.
// Each row is padded to `stride` with opaque pixels the rectangles must not reach.
struct Drawn {
    std::vector<std::uint32_t> pixels;
    // Points into `pixels`, so it is valid only while that vector keeps its buffer. Moving a Drawn
    // keeps the buffer, but the image in a copy would still point at the source's pixels.
    ArgbPixels image;
};

Drawn draw(const std::vector<std::string>& rows, int stride = 0) {
    // The first row sets the width. Every other row must be at least as long, because it is
    // indexed up to that width.
    const int width = rows.empty() ? 0 : int(rows.front().size());
    // The default of 0 ends up as the width, which means no padding.
    stride = std::max(stride, width);
    Drawn d;
    d.pixels.assign(std::size_t(stride) * rows.size(), 0xFF00FF00u);
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (int x = 0; x < width; ++x) {
            const char c = rows[y][std::size_t(x)];
            const std::uint32_t alpha = c == '#' ? 255 : c == '+' ? 128 : c == '-' ? 127 : 0;
            // Premultiplied colour bytes below the alpha, which must not matter.
            d.pixels[y * std::size_t(stride) + std::size_t(x)] = alpha << 24 | (alpha / 2) * 0x010101u;
        }
    }
    d.image = {d.pixels.data(), width, int(rows.size()), stride};
    return d;
}

bool opaqueAt(const ArgbPixels& image, int x, int y) {
    return (image.pixels[y * image.stride + x] >> 24) >= 128;
}

// Every opaque pixel covered once and nothing else, and no rectangle that should have been joined
// with the one right under it.
void expectExactCover(const ArgbPixels& image, const std::vector<PixelRect>& rects) {
    std::vector<int> covered(std::size_t(image.width) * image.height, 0);
    for (const PixelRect& r : rects) {
        // These checks must come before the counting, which would otherwise write outside
        // `covered`. A failing ASSERT returns from the function it is in, so this helper has to
        // return void.
        ASSERT_FALSE(r.isEmpty());
        ASSERT_GE(r.x, 0);
        ASSERT_GE(r.y, 0);
        ASSERT_LE(r.x + r.width, image.width);
        ASSERT_LE(r.y + r.height, image.height);
        for (int y = r.y; y < r.y + r.height; ++y) {
            for (int x = r.x; x < r.x + r.width; ++x) {
                ++covered[std::size_t(y) * image.width + x];
            }
        }
        // Comparing a rectangle with itself cannot match, as it is known not to be empty by now.
        for (const PixelRect& s : rects) {
            EXPECT_FALSE(s.x == r.x && s.width == r.width && s.y == r.y + r.height)
                << "not joined: " << testing::PrintToString(r) << " above " << testing::PrintToString(s);
        }
    }
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            EXPECT_EQ(covered[std::size_t(y) * image.width + x], opaqueAt(image, x, y) ? 1 : 0)
                << "pixel " << x << ", " << y;
        }
    }
}

std::vector<PixelRect> sorted(std::vector<PixelRect> rects) {
    // All four fields take part, so two lists with the same rectangles always sort into the same
    // sequence.
    std::sort(rects.begin(), rects.end(), [](const PixelRect& a, const PixelRect& b) {
        return std::tie(a.y, a.x, a.width, a.height) < std::tie(b.y, b.x, b.width, b.height);
    });
    return rects;
}

TEST(OpaqueRectangles, JoinRunsOfTheSameColumnsDownTheRows) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::vector<PixelRect> rects;  // by top, then left
        int stride = 0;
    };
    // A rectangle grows downwards only while the next row has a run with the same start and the
    // same width. That is why "##", "#.", "##" gives three rectangles, although the left column is
    // opaque all the way down.
    const std::vector<Case> cases = {
        {"no rows", {}, {}},
        {"rows without pixels", {"", ""}, {}},
        {"all clear", {"....", "...."}, {}},
        {"one pixel", {"....", "..#.", "...."}, {{2, 1, 1, 1}}},
        {"half opaque counts, just under does not", {"+-", "-+"}, {{0, 0, 1, 1}, {1, 1, 1, 1}}},
        {"a run from edge to edge", {"####"}, {{0, 0, 4, 1}}},
        {"the corners", {"#..#", "....", "#..#"}, {{0, 0, 1, 1}, {3, 0, 1, 1}, {0, 2, 1, 1}, {3, 2, 1, 1}}},
        {"a block", {".##.", ".##.", ".##."}, {{1, 0, 2, 3}}},
        {"a block down to the last row", {"....", "####", "####"}, {{0, 1, 4, 2}}},
        {"two columns side by side", {"#.#", "#.#", "#.#"}, {{0, 0, 1, 3}, {2, 0, 1, 3}}},
        {"a wider run below is a new rectangle", {"##..", "###."}, {{0, 0, 2, 1}, {0, 1, 3, 1}}},
        {"a narrower run below is a new rectangle", {"###.", "##.."}, {{0, 0, 3, 1}, {0, 1, 2, 1}}},
        {"a run moved right is a new rectangle", {".##.", "..##"}, {{1, 0, 2, 1}, {2, 1, 2, 1}}},
        {"wide then narrow then wide", {"##", "#.", "##"}, {{0, 0, 2, 1}, {0, 1, 1, 1}, {0, 2, 2, 1}}},
        {"a clear row parts a column", {"#", ".", "#"}, {{0, 0, 1, 1}, {0, 2, 1, 1}}},
        {"the second of two runs continues", {"#.#", "..#"}, {{0, 0, 1, 1}, {2, 0, 1, 2}}},
        {"a new run left of a continued one", {"..#", "#.#"}, {{2, 0, 1, 2}, {0, 1, 1, 1}}},
        {"a new run between continued ones", {"#...#", "#.#.#"}, {{0, 0, 1, 2}, {4, 0, 1, 2}, {2, 1, 1, 1}}},
        {"one run below two", {"##.##", "#####"}, {{0, 0, 2, 1}, {3, 0, 2, 1}, {0, 1, 5, 1}}},
        {"rows longer than the image", {"#..", ".##"}, {{0, 0, 1, 1}, {1, 1, 2, 1}}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Drawn d = draw(c.rows, c.stride);
        const std::vector<PixelRect> rects = opaqueRectangles(d.image);
        // Both sides are sorted, so this test does not fix the order in which the rectangles are
        // returned.
        EXPECT_EQ(sorted(rects), sorted(c.rects));
        expectExactCover(d.image, rects);
    }
}

TEST(OpaqueRectangles, CoverEveryOpaquePixelOnceOnAnyImage) {
    std::mt19937 random(11);
    // '#' has to stay first: index 0 is taken outright for half of the pixels and for a quarter of
    // the rest, which makes about 62.5% of them opaque '#'.
    const std::string inks = "#+-.";
    for (int round = 0; round < 200; ++round) {
        const int width = 1 + int(random() % 8);
        std::vector<std::string> rows(1 + random() % 8);
        for (std::string& row : rows) {
            for (int x = 0; x < width; ++x) {
                // Mostly opaque or clear, so that runs repeat from row to row.
                row += inks[random() % 10 < 5 ? 0 : random() % 4];
            }
        }
        SCOPED_TRACE("round " + std::to_string(round));
        // Up to two padding pixels per row make the stride differ from the width in some rounds.
        const Drawn d = draw(rows, width + int(random() % 3));
        expectExactCover(d.image, opaqueRectangles(d.image));
    }
}

}  // namespace
}  // namespace kalbex
