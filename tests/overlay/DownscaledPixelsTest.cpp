#include "overlay/DownscaledPixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace kalbex {

void PrintTo(const PixelSpan& s, std::ostream* os) {
    *os << "[" << s.first << ", " << s.end << ")";
}

namespace {

// A 1920-pixel-wide output at each scale, with the logical width sway gives it and a buffer of the
// next whole scale over that width.
struct Output {
    double scale;
    int logicalWidth;
    int bufferScale;
    DownscaledAxis axis() const { return {1920, logicalWidth * bufferScale}; }
};
constexpr Output outputs[] = {{1.25, 1536, 2}, {1.5, 1280, 2}, {1.75, 1097, 2}, {2, 960, 2}};

bool contains(PixelSpan s, int pixel) {
    return pixel >= s.first && pixel < s.end;
}

TEST(WholeBufferScale, IsTheNextWholeScale) {
    const struct {
        double scale;
        int whole;
    } cases[] = {{1, 1}, {1 + 1e-9, 1}, {1.25, 2}, {1.5, 2}, {1.75, 2}, {2, 2}, {2.5, 3}, {0.5, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(wholeBufferScale(c.scale), c.whole) << c.scale;
    }
}

// Which buffer pixel sway 1.7 (pixman) showed at each physical pixel of a 1920-pixel output: a
// picture whose every column names itself, shown by the desktop's background at the buffer scale
// and read back with grim. Runs from the start, the middle and the end of the output.
TEST(DownscaledAxis, EachPhysicalPixelShowsItsBufferPixelsAsSwayShowsThem) {
    const struct {
        Output output;
        int from;
        std::vector<int> shown;
    } measured[] = {
        {outputs[0], 0, {0, 2, 4, 5, 7, 8, 10, 12, 13, 15, 16, 18}},
        {outputs[0], 1008, {1613, 1615, 1616, 1618, 1620, 1621, 1623, 1624}},
        {outputs[0], 1912, {3060, 3061, 3063, 3064, 3066, 3068, 3069, 3071}},
        {outputs[1], 0, {0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15}},
        {outputs[1], 1008, {1344, 1345, 1347, 1348, 1349, 1351, 1352, 1353}},
        {outputs[1], 1912, {2549, 2551, 2552, 2553, 2555, 2556, 2557, 2559}},
        {outputs[2], 0, {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 13}},
        {outputs[2], 1008, {1152, 1153, 1154, 1155, 1156, 1158, 1159, 1160}},
        {outputs[2], 1912, {2185, 2186, 2187, 2188, 2190, 2191, 2192, 2193}},
    };
    for (const auto& m : measured) {
        const DownscaledAxis axis = m.output.axis();
        for (std::size_t i = 0; i < m.shown.size(); ++i) {
            const int pixel = m.from + int(i);
            const PixelSpan painted = axis.bufferPixels({pixel, pixel + 1});
            SCOPED_TRACE(testing::Message() << "scale " << m.output.scale << ", pixel " << pixel);
            EXPECT_TRUE(contains(painted, m.shown[i]));
            for (std::size_t j = 0; j < m.shown.size(); ++j) {
                if (j != i) {
                    EXPECT_FALSE(contains(painted, m.shown[j])) << "also shows on pixel " << m.from + int(j);
                }
            }
        }
    }
}

// Over a few periods of each scale, and whichever way the compositor breaks a tie (a centre on a
// boundary between buffer pixels, or a hair beside it from its fixed-point error), a one-pixel line
// shows on its own pixel and on neither neighbour.
TEST(DownscaledAxis, AOnePixelLineShowsOnExactlyItsPixelWhicheverWayTiesGo) {
    for (const Output& output : outputs) {
        const DownscaledAxis axis = output.axis();
        for (double error : {-1e-3, 0.0, 1e-3}) {
            auto shown = [&](int pixel) { return int(std::floor((pixel + 0.5) * axis.ratio() + error)); };
            for (int pixel :
                 {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 959, 960, 961, 1918, 1919}) {
                SCOPED_TRACE(testing::Message() << "scale " << output.scale << ", pixel " << pixel);
                const PixelSpan painted = axis.bufferPixels({pixel, pixel + 1});
                EXPECT_TRUE(contains(painted, shown(pixel)));
                EXPECT_FALSE(pixel > 0 && contains(painted, shown(pixel - 1)));
                EXPECT_FALSE(pixel < 1919 && contains(painted, shown(pixel + 1)));
                EXPECT_LE(painted.end, output.logicalWidth * output.bufferScale);
            }
        }
    }
}

// The spans themselves, one period of each scale: a pixel whose centre falls on a boundary takes
// both buffer pixels beside it; an integer scale maps one to one.
TEST(DownscaledAxis, PaintsOneOrTwoBufferPixelsPerPhysicalPixel) {
    const struct {
        Output output;
        std::vector<PixelSpan> spans;  // of physical pixels 0, 1, 2, ...
    } cases[] = {
        {outputs[0], {{0, 1}, {2, 3}, {3, 5}, {5, 6}, {7, 8}, {8, 9}, {10, 11}, {11, 13}}},
        {outputs[1], {{0, 1}, {1, 3}, {3, 4}, {4, 5}, {5, 7}, {7, 8}}},
        {outputs[2], {{0, 1}, {1, 2}, {2, 3}, {3, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}}},
        {outputs[3], {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
    };
    for (const auto& c : cases) {
        for (int pixel = 0; pixel < int(c.spans.size()); ++pixel) {
            EXPECT_EQ(c.output.axis().bufferPixels({pixel, pixel + 1}), c.spans[std::size_t(pixel)])
                << "scale " << c.output.scale << ", pixel " << pixel;
        }
    }
}

// A wider stroke (a selected outline is two pixels) covers its pixels and the buffer pixels
// between them, and still no neighbour's; nothing reaches past the buffer.
TEST(DownscaledAxis, WiderStrokesAndTheBuffersEdges) {
    const DownscaledAxis axis = outputs[1].axis();
    EXPECT_EQ(axis.bufferPixels({1, 3}), (PixelSpan{1, 4}));
    EXPECT_EQ(axis.bufferPixels({2, 5}), (PixelSpan{3, 7}));
    EXPECT_EQ(axis.bufferPixels({1919, 1920}), (PixelSpan{2559, 2560}));
    EXPECT_EQ(axis.bufferPixels({1919, 1925}), (PixelSpan{2559, 2560}));
    EXPECT_EQ(axis.bufferPixels({-3, 1}), (PixelSpan{0, 1}));
    EXPECT_EQ(axis.bufferPixels({5, 5}), (PixelSpan{}));
}

TEST(DownscaledAxis, AStrokesEdgesRoundToTheNearestPixelBoundary) {
    const struct {
        double from, to;
        PixelSpan pixels;
    } cases[] = {
        {271, 272, {271, 272}},                              // a hairline on its pixel
        {271.5, 272.5, {272, 273}},                          // centred on a boundary: the pixel after it
        {181.0 / 1.5 * 1.5, 182.0 / 1.5 * 1.5, {181, 182}},  // the noise of points and back
        {9.9999999, 11.0000001, {10, 11}},
        {10.2, 12.3, {10, 12}},  // two pixels wide
        {10.2, 10.3, {10, 11}},  // thinner than a pixel still shows one
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DownscaledAxis::physicalPixels(c.from, c.to), c.pixels) << c.from << " to " << c.to;
    }
}

}  // namespace
}  // namespace kalbex
