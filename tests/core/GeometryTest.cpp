#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "TestImage.h"
#include "core/ContentBounds.h"
#include "core/DisplayGeometry.h"
#include "core/EdgeScan.h"
#include "core/Measurement.h"
#include "core/PixelBuffer.h"
#include "support/Printers.h"

using namespace kalbex;

namespace {

PixelBuffer solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, bool blueFirst = false) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < w * h; ++i) {
        bytes.insert(bytes.end(), {blueFirst ? b : r, g, blueFirst ? r : b, 255});
    }
    return PixelBuffer(w, h, std::move(bytes), blueFirst);
}

const DisplayGeometry retina{7, Rect(100, 50, 200, 100), 400, 200};

}  // namespace

TEST(DisplayGeometry, SnapToPixelGridCases) {
    struct Case {
        Point in;
        Point out;
    } cases[] = {
        {{100 + 10.3, 120}, {100 + 10.5, 120}},  // pixel 20.6 rounds to 21
        {{100 + 1.25, 120}, {100 + 1.5, 120}},   // pixel 2.5 rounds away from zero
        {{40, 120}, {100, 120}},                 // left of the display: its minX
        {{150, 400}, {150, 150}},                // above the top: its maxY
        {{350, -20}, {300, 50}},                 // far corner is a valid grid position
        {{NAN, INFINITY}, {100, 150}},           // nonsense lands on the near edges
    };
    for (const auto& c : cases) {
        Point got = retina.snapToPixelGrid(c.in);
        EXPECT_DOUBLE_EQ(got.x, c.out.x) << c.in.x;
        EXPECT_DOUBLE_EQ(got.y, c.out.y) << c.in.y;
    }
}

TEST(DisplayGeometry, ConversionsRoundTrip) {
    EXPECT_EQ(retina.rectFromPixels(Rect(0, 0, 400, 200)), retina.frame);
    EXPECT_EQ(retina.pointToPixel({110, 140}), (Point{20, 20}));
    EXPECT_EQ(retina.pixelToPoint({20, 20}), (Point{110, 140}));
    // The pixel rectangle's bottom edge is the point rectangle's lower edge.
    EXPECT_EQ(retina.rectFromPixels(Rect(20, 20, 40, 10)), Rect(110, 135, 20, 5));
    EXPECT_DOUBLE_EQ(DisplayGeometry({1, Rect(0, 0, 100, 100), 200, 150}).backingScale(), 2.0);
}

// Displays as Qt describes them at the desktop's scales, placed away from the origin (left of and
// above the primary one), with the pixel size truncated as for a real screen.
TEST(DisplayGeometry, PixelAndPointRectanglesRoundTripAtEveryScale) {
    for (double scale : {1.0, 1.25, 1.5, 1.75, 2.0}) {
        for (Point origin : {Point{0, 0}, Point{-1280, 200}, Point{1920, -360}}) {
            const int pixelWidth = 2560;
            const int pixelHeight = 1440;
            const DisplayGeometry d{3, Rect(origin.x, origin.y, pixelWidth / scale, pixelHeight / scale),
                                    pixelWidth, pixelHeight};
            SCOPED_TRACE(testing::Message()
                         << "scale " << scale << " origin " << origin.x << "," << origin.y);
            // Whole-pixel rectangles, the top-left and bottom-right corners and the whole image among them.
            for (Rect pixels :
                 {Rect(0, 0, 1, 1), Rect(0, 0, pixelWidth, pixelHeight), Rect(37, 411, 150, 150),
                  Rect(pixelWidth - 3, pixelHeight - 1, 3, 1), Rect(639, 1079, 1, 1)}) {
                const Rect points = d.rectFromPixels(pixels);
                const Rect back = d.rectToPixels(points);
                EXPECT_NEAR(back.x, pixels.x, 1e-9);
                EXPECT_NEAR(back.y, pixels.y, 1e-9);
                EXPECT_NEAR(back.width, pixels.width, 1e-9);
                EXPECT_NEAR(back.height, pixels.height, 1e-9);
                // Points and pixels agree on each corner, y flipped.
                const Point corner = d.pixelToPoint({pixels.minX(), pixels.maxY()});
                EXPECT_NEAR(corner.x, points.minX(), 1e-9);
                EXPECT_NEAR(corner.y, points.minY(), 1e-9);
            }
            // The frame's top-left is pixel (0, 0); its bottom-right the far pixel corner.
            EXPECT_EQ(d.pointToPixel({d.frame.minX(), d.frame.maxY()}), (Point{0, 0}));
            const Point far = d.pointToPixel({d.frame.maxX(), d.frame.minY()});
            EXPECT_NEAR(far.x, pixelWidth, 1e-9);
            EXPECT_NEAR(far.y, pixelHeight, 1e-9);
        }
    }
}

// Screens as Qt gives them at the desktop's scales: whole logical sizes, pixel sizes truncated, away
// from the origin. Fractional scales put converted grid positions a hair below the whole pixel.
std::vector<DisplayGeometry> scaledDisplays() {
    std::vector<DisplayGeometry> displays;
    for (double scale : {1.0, 1.25, 1.5, 1.75, 2.0}) {
        for (Point origin : {Point{1920, -360}, Point{-1234, 777}}) {
            const double w = std::floor(2880 / scale);
            const double h = std::floor(2160 / scale);
            displays.push_back({5, Rect(origin.x, origin.y, w, h), int(w * scale), int(h * scale)});
        }
    }
    return displays;
}

// The pointer on a pixel is snapped to the grid and converted back for the detectors, which
// truncate: every column and row must come back as itself.
TEST(DisplayGeometry, EveryGridPositionComesBackAsItsPixel) {
    for (const DisplayGeometry& d : scaledDisplays()) {
        SCOPED_TRACE(testing::Message() << "scale " << d.scaleX() << " origin " << d.frame.x);
        int wrong = 0;
        for (int column = 0; column <= d.pixelWidth; ++column) {
            const double x = d.snapToPixelGrid(d.pixelToPoint({column + 0.3, 0})).x;
            wrong += int(std::trunc(d.xToPixel(x))) != column;
        }
        for (int row = 0; row <= d.pixelHeight; ++row) {
            const double y = d.snapToPixelGrid(d.pixelToPoint({0, row + 0.3})).y;
            wrong += int(std::trunc(d.yToPixel(y))) != row;
        }
        EXPECT_EQ(wrong, 0);
    }
}

// One-pixel lines at odd pixel positions measure one pixel under the pointer, and an area drawn
// from grid positions around a box keeps the box exactly, on every scale.
TEST(DisplayGeometry, DetectorsSeeThePixelUnderThePointer) {
    for (const DisplayGeometry& d : scaledDisplays()) {
        SCOPED_TRACE(testing::Message() << "scale " << d.scaleX() << " origin " << d.frame.x);
        test::TestImage img(d.pixelWidth, d.pixelHeight);
        for (int x = 0; x < img.width; ++x) {
            img.grey(x, 301, 0);
        }
        img.column(1001, 0);
        for (int y = 501; y < 651; ++y) {
            for (int x = 1201; x < 1351; ++x) {
                img.grey(x, y, 40);
            }
        }
        const PixelBuffer image(img.width, img.height, img.bytes, false);
        const double s = d.backingScale();
        for (Point onLine : {Point{700, 301}, Point{1001, 900}}) {
            const Point pointer = d.snapToPixelGrid(d.pixelToPoint({onLine.x + 0.4, onLine.y + 0.4}));
            const Point pixel = d.pointToPixel(pointer);
            const Rect found = d.rectFromPixels(scanEdges(image, pixel.x, pixel.y, 0.1, s));
            const Rect inPixels = d.rectToPixels(found);
            EXPECT_TRUE(inPixels.height == 1 || inPixels.width == 1) << onLine.x;
        }
        const Point from = d.snapToPixelGrid(d.pixelToPoint({1190, 490}));
        const Point to = d.snapToPixelGrid(d.pixelToPoint({1360, 660}));
        const Rect drawn(from.x, to.y, to.x - from.x, from.y - to.y);
        const auto box = contentBounds(image, d.rectToPixels(drawn), 0.1);
        ASSERT_TRUE(box);
        EXPECT_EQ(*box, Rect(1201, 501, 150, 150));
        const Rect kept = d.rectFromPixels(*box);
        EXPECT_NEAR(kept.width, 150 / d.scaleX(), 1e-9);
        EXPECT_NEAR(kept.height, 150 / d.scaleY(), 1e-9);
    }
}

// The top pixel row and left column are the display's own; at a shared edge the pixel belongs to
// exactly one display.
TEST(DisplayGeometry, EdgePixelsBelongToExactlyOneDisplay) {
    const std::vector<std::vector<DisplayGeometry>> layouts = {
        // Stacked: a 1.5x display above a 1x one.
        {{1, Rect(0, 0, 1920, 1080), 1920, 1080}, {2, Rect(0, 1080, 1920, 1080), 2880, 1620}},
        // Side by side: a 2x display right of a 1.25x one.
        {{1, Rect(0, 0, 1536, 864), 1920, 1080}, {2, Rect(1536, 0, 1920, 1080), 3840, 2160}},
    };
    for (const auto& layout : layouts) {
        for (const DisplayGeometry& d : layout) {
            SCOPED_TRACE(testing::Message() << "display " << d.id << " at " << d.frame.x << "," << d.frame.y);
            for (Point pixel : {Point{0, 0}, Point{d.pixelWidth - 1.0, 0}, Point{0, d.pixelHeight - 1.0},
                                Point{d.pixelWidth - 1.0, d.pixelHeight - 1.0}}) {
                const Point p = d.pixelToPoint(pixel);
                int owners = 0;
                for (const DisplayGeometry& other : layout) {
                    owners += other.contains(p);
                }
                EXPECT_TRUE(d.contains(p)) << pixel.x << "," << pixel.y;
                EXPECT_EQ(owners, 1) << pixel.x << "," << pixel.y;
            }
        }
    }
}

TEST(PixelBuffer, ColorDifferenceAndLuminance) {
    std::vector<std::uint8_t> bytes = {10, 200, 30, 0, 20, 190, 90, 255};
    PixelBuffer two(2, 1, bytes);
    EXPECT_DOUBLE_EQ(two.colorDifference(0, 0, 1, 0), 60 / 255.0);

    for (bool blueFirst : {false, true}) {
        PixelBuffer white = solid(4, 3, 255, 255, 255, blueFirst);
        PixelBuffer black = solid(4, 3, 0, 0, 0, blueFirst);
        PixelBuffer green = solid(4, 3, 0, 255, 0, blueFirst);
        PixelBuffer red = solid(4, 3, 255, 0, 0, blueFirst);
        EXPECT_DOUBLE_EQ(white.luminance(-5, 3 + 3), 1.0);
        EXPECT_DOUBLE_EQ(black.luminance(1, 1), 0.0);
        EXPECT_NEAR(green.luminance(2, 2), 0.7152, 1e-12);
        EXPECT_NEAR(red.luminance(0, 0), 0.2126, 1e-12);
    }
    // Clamping reads the nearest pixel: (−5, height + 3) is (0, height − 1).
    std::vector<std::uint8_t> column = {0, 0, 0, 255, 255, 255, 255, 255};
    EXPECT_DOUBLE_EQ(PixelBuffer(1, 2, column).luminance(-5, 5), 1.0);
}

TEST(PixelBuffer, CopiesShareBytesAndShortBuffersAreInvalid) {
    PixelBuffer a = solid(64, 64, 1, 2, 3);
    PixelBuffer b = a;
    EXPECT_EQ(a.bytes().data(), b.bytes().data());
    EXPECT_TRUE(a.isValid());
    PixelBuffer shortBytes(4, 4, std::vector<std::uint8_t>(4 * 4 * 4 - 1));
    EXPECT_FALSE(shortBytes.isValid());
    EXPECT_DOUBLE_EQ(shortBytes.luminance(0, 0), 0.0);
    EXPECT_FALSE(PixelBuffer(0, 5, std::vector<std::uint8_t>()).isValid());
    EXPECT_FALSE(PixelBuffer().isValid());
}

TEST(PixelBuffer, StrictThresholdMatchesColorDifference) {
    for (double t : {0.0, 0.1, 0.2, 0.5, 60 / 255.0, 1.0, -0.1}) {
        int k = strictDifferenceThreshold(t);
        for (int d = 0; d <= 255; ++d) {
            EXPECT_EQ(d >= k, d / 255.0 > t) << t << " " << d;
        }
    }
}

TEST(Rect, ClampRect) {
    Rect bounds(0, 0, 100, 100);
    EXPECT_EQ(clampRect(Rect(60, 10, 50, 50), bounds), Rect(50, 10, 50, 50));
    EXPECT_EQ(clampRect(Rect(-30, 10, 150, 20), bounds), Rect(0, 10, 100, 20));
    EXPECT_EQ(clampRect(Rect(10, -5, 20, 20), bounds), Rect(10, 0, 20, 20));
    EXPECT_EQ(clampRect(Rect(10, 10, 20, 20), bounds), Rect(10, 10, 20, 20));
}

TEST(CanvasTransform, AppliesTo) {
    CanvasTransform canvas;
    canvas.bounds = Rect(0, 0, 500, 500);
    canvas.scale = 2;
    canvas.excludedBounds = {Rect(0, 400, 500, 100)};
    EXPECT_TRUE(canvas.appliesTo(Rect(10, 10, 50, 50)));
    EXPECT_TRUE(canvas.appliesTo(Rect(10, 10, 0, 50)));     // a vertical span
    EXPECT_FALSE(canvas.appliesTo(Rect(10, 390, 50, 20)));  // overlaps the excluded strip
    EXPECT_FALSE(canvas.appliesTo(Rect(480, 10, 50, 50)));  // leaves the bounds
    EXPECT_TRUE(canvas.appliesTo(Rect(10, 350, 50, 50)));   // only shares the strip's edge
    for (double scale : {0.0, -1.0, double(INFINITY), double(NAN)}) {
        canvas.scale = scale;
        EXPECT_FALSE(canvas.appliesTo(Rect(10, 10, 50, 50))) << scale;
    }
}

TEST(RawValues, ToolsAndUnitsRoundTripAndUnknownTextFails) {
    for (Tool tool : allTools) {
        EXPECT_EQ(toolFromRaw(rawValue(tool)), tool);
    }
    for (PixelUnits units : allPixelUnits) {
        EXPECT_EQ(pixelUnitsFromRaw(rawValue(units)), units);
    }
    EXPECT_EQ(rawValue(Tool::horizontalGuide), "horizontalGuide");
    EXPECT_FALSE(toolFromRaw("ruler"));
    EXPECT_FALSE(pixelUnitsFromRaw("points"));
    EXPECT_FALSE(toolFromRaw(""));
}

TEST(Uuid, FreshIdentifiersDiffer) {
    std::set<Uuid> seen;
    for (int i = 0; i < 1000; ++i) {
        seen.insert(Uuid::random());
    }
    EXPECT_EQ(seen.size(), 1000u);
    Selection a;
    Selection b = a;
    EXPECT_EQ(a, b);
    b.pinned = true;
    EXPECT_NE(a, b);
    EXPECT_NE(Selection{}.id, Selection{}.id);
    EXPECT_EQ(Uuid::random().toString().size(), 36u);
}
