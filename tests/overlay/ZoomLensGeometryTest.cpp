/*
 * Checks where the zoom lens sits on a display, which part of the capture it magnifies, and how
 * pixels are cut out of an image. A ZoomSession supplies the display id, anchor and level;
 * ZoomLens turns these into a frame and a canvas geometry, whose pixel rectangle is the kind of
 * input cropPixels takes. Anchors are global with y up, while frames are relative to the display's
 * own view.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "overlay/ZoomLensGeometry.h"
#include "support/Printers.h"

using namespace kalbex;

namespace {

const DisplayGeometry plain{1, {0, 0, 1000, 800}, 1000, 800};
// Same bounds as the plain display but another id and two pixels per point, so a test can change
// density or identity without moving anything.
const DisplayGeometry retina{2, {0, 0, 1000, 800}, 2000, 1600};
// The height is 40 for the control strip, 12 of gap and 240 for the square region.
const Rect lensBounds(0, 0, 240, 292);

// The level is an index, not a factor: 0, 1, 2 and 3 stand for 2, 4, 8 and 16 times.
ZoomSession lookingAt(const DisplayGeometry& display, Point anchor, int level) {
    ZoomSession zoom;
    zoom.anchor = anchor;
    zoom.displayID = display.id;
    zoom.setLevel(level);
    return zoom;
}

// Pixel (x, y) holds bytes (x, y, 10 * x + y, 255).
PixelBuffer numbered(int w, int h, bool blueFirst) {
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                       static_cast<std::uint8_t>(10 * x + y), 255});
        }
    }
    return PixelBuffer(w, h, std::move(bytes), blueFirst);
}

}  // namespace

// The lens keeps 24 points from the pointer: x = 500 + 24 = 524, y = 500 - 24 - 292 = 184. At x
// 800 the right edge would be 1064, so it flips to 800 - 24 - 240 = 536. At y 100 it would start
// at -216, so it flips to 100 + 24 = 124; on a display 300 high that is pushed down to 300 - 292 =
// 8.
TEST(ZoomLensFrame, Cases) {
    struct Case {
        const char* name;
        DisplayGeometry display;
        // Global: on the second display (1100, 300) less the origin (1000, -200) is (100, 500),
        // which gives the frame at (124, 184).
        Point anchor;
        Rect expected;  // view coordinates
    } cases[] = {
        {"right of and below the pointer", plain, {500, 500}, {524, 184, 240, 292}},
        {"flips left near the right edge", plain, {800, 500}, {536, 184, 240, 292}},
        {"flips above near the bottom edge", plain, {500, 100}, {524, 124, 240, 292}},
        {"second display, view coordinates",
         {3, {1000, -200, 1280, 800}, 1280, 800},
         {1100, 300},
         {124, 184, 240, 292}},
        {"never larger than a small display", {4, {0, 0, 200, 250}, 200, 250}, {100, 100}, {0, 0, 200, 250}},
        // Flipped above, then pushed back down so it stays on the display.
        {"clamped below the top", {5, {0, 0, 1000, 300}, 1000, 300}, {500, 100}, {524, 8, 240, 292}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZoomLens::lensFrame(c.display, c.anchor), c.expected);
    }
}

TEST(ZoomLensFrame, OnlyForTheLensDisplayWithAnAnchor) {
    ZoomSession zoom = lookingAt(plain, {500, 500}, 2);
    EXPECT_EQ(ZoomLens::lensFrame(zoom, plain), Rect(524, 184, 240, 292));
    // The anchor lies within this display's bounds as well, so its position is not enough: the
    // session's display id has to match.
    EXPECT_FALSE(ZoomLens::lensFrame(zoom, retina));
    zoom.anchor.reset();
    EXPECT_FALSE(ZoomLens::lensFrame(zoom, plain));

    EXPECT_EQ(ZoomLens::lensAccessibilityLabel(zoom), "Zoom, 8 times, live");
    zoom.frozen = true;
    zoom.setLevel(0);
    EXPECT_EQ(ZoomLens::lensAccessibilityLabel(zoom), "Zoom, 2 times, frozen");
}

TEST(ZoomLensFrame, ControlStripIsCentredUnderTheRegion) {
    // Wheel, gap and mode label take 44 + 10 + 78 = 132 points, leaving (240 - 132) / 2 = 54 on
    // either side.
    auto strip = ZoomLens::controlStrip(240);
    EXPECT_EQ(strip.wheel, Rect(54, 0, 44, 40));
    EXPECT_EQ(strip.mode, Rect(108, 0, 78, 40));
    EXPECT_EQ(ZoomLens::lensRegion(lensBounds), Rect(0, 52, 240, 240));
}

TEST(ZoomLensCanvas, AtLevelOneTheSixtyPointSquareFillsTheRegion) {
    auto g = ZoomLens::canvasGeometry(lookingAt(plain, {500, 400}, 1), plain, lensBounds, 1000, 800);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->factor, 4);
    // 240 / 4 = 60 points, centred on the anchor: 500 - 30 = 470 and 400 - 30 = 370.
    EXPECT_EQ(g->source, Rect(470, 370, 60, 60));
    ASSERT_TRUE(g->pixels);
    EXPECT_EQ(*g->pixels, Rect(469, 369, 62, 62));  // one spare pixel on every side
    EXPECT_EQ(g->destination, Rect(-4, 48, 248, 248));
    // Without the spare pixel (4 points at 4x) the crop covers exactly the region.
    EXPECT_EQ(Rect(g->destination.x + 4, g->destination.y + 4, 240, 240), g->region);
    // The two strokes are 10 points long and cross at the region's centre, (120, 52 + 120).
    EXPECT_EQ(g->centreMark[0], (LineSegment{{115, 172}, {125, 172}}));
    EXPECT_EQ(g->centreMark[1], (LineSegment{{120, 167}, {120, 177}}));
    // Inset by half the line width, so the whole stroke stays inside the region.
    EXPECT_EQ(g->border, Rect(0.5, 52.5, 239, 239));
    EXPECT_EQ(g->borderWidth, 1);
}

TEST(ZoomLensCanvas, OnADoubleDensityDisplayEachPixelIsAnEightPointSquareAtSixteenTimes) {
    auto g = ZoomLens::canvasGeometry(lookingAt(retina, {500.5, 400}, 3), retina, lensBounds, 2000, 1600);
    ASSERT_TRUE(g);
    // 240 / 16 = 15 points from 493 to 508, which is pixels 986 to 1016 at two per point; a spare
    // pixel on each side makes 985 and a width of 32.
    EXPECT_EQ(g->source, Rect(493, 392.5, 15, 15));
    ASSERT_TRUE(g->pixels);
    EXPECT_EQ(*g->pixels, Rect(985, 784, 32, 32));
    EXPECT_EQ(g->destination, Rect(-8, 44, 256, 256));
    EXPECT_EQ(g->destination.width / g->pixels->width, 8);
    EXPECT_EQ(g->border, Rect(0.25, 52.25, 239.5, 239.5));
    EXPECT_EQ(g->borderRadius, 29.75);
}

TEST(ZoomLensCanvas, NearTheEdgeOnlyThePartInsideTheImageIsDrawn) {
    auto g = ZoomLens::canvasGeometry(lookingAt(plain, {10, 400}, 1), plain, lensBounds, 1000, 800);
    ASSERT_TRUE(g && g->pixels);
    // The crop would run from pixel -21 to 41 and is cut at 0. The source starts at -20, so pixel
    // 0 lands at 20 * 4 = 80 in the view.
    EXPECT_EQ(*g->pixels, Rect(0, 369, 41, 62));
    EXPECT_EQ(g->destination.x, 80);  // left of it the grey background shows
}

TEST(ZoomLensCanvas, NothingToShow) {
    ZoomSession elsewhere = lookingAt(retina, {500, 400}, 1);
    EXPECT_FALSE(ZoomLens::canvasGeometry(elsewhere, plain, lensBounds, 1000, 800));
    ZoomSession noAnchor = lookingAt(plain, {500, 400}, 1);
    noAnchor.anchor.reset();
    EXPECT_FALSE(ZoomLens::canvasGeometry(noAnchor, plain, lensBounds, 1000, 800));

    // A capture smaller than the display: the square lies beyond it, only the mark and border remain.
    auto g = ZoomLens::canvasGeometry(lookingAt(plain, {500, 400}, 1), plain, lensBounds, 100, 100);
    // A missing crop still yields a geometry, unlike a wrong display or a missing anchor, which
    // yield none.
    ASSERT_TRUE(g);
    EXPECT_FALSE(g->pixels);
}

TEST(CropPixels, CopiesTheRectangleInBothByteOrders) {
    for (bool blueFirst : {false, true}) {
        SCOPED_TRACE(blueFirst ? "BGRA" : "RGBA");
        auto crop = cropPixels(numbered(4, 3, blueFirst), {1, 1, 2, 2});
        ASSERT_TRUE(crop);
        EXPECT_EQ(crop->blueFirst(), blueFirst);
        // Row by row from (1, 1); pixel (2, 1), for example, has 10 * 2 + 1 = 21 as its third
        // byte. The bytes are equal in both runs because the crop carries the order flag along and
        // swaps nothing.
        std::vector<std::uint8_t> expected = {1, 1, 11, 255, 2, 1, 21, 255, 1, 2, 12, 255, 2, 2, 22, 255};
        EXPECT_EQ(PixelBuffer(2, 2, expected, blueFirst), *crop);
    }
}

TEST(CropPixels, TruncatesAndRefusesWhatIsNotInsideTheImage) {
    const PixelBuffer image = numbered(4, 3, false);
    // Each number is truncated on its own, to {1, 1, 2, 1}. Truncating the far edge instead, 1.7 +
    // 2.9 = 4.6, would give a width of 3.
    auto truncated = cropPixels(image, {1.7, 1.2, 2.9, 1.9});
    ASSERT_TRUE(truncated);
    EXPECT_EQ(truncated->width(), 2);
    EXPECT_EQ(truncated->height(), 1);
    EXPECT_EQ(truncated->bytes()[0], 1);  // column 1, row 1
    EXPECT_EQ(truncated->bytes()[1], 1);

    // A width of 0.9 truncates to nothing, and 3 + 2 exceeds the 4 columns. NaN, infinity and 1e12
    // have to be refused before conversion, since casting a double that does not fit an int is
    // undefined.
    const Rect refused[] = {
        {0, 0, 0.9, 3}, {0, 0, 4, 0},   {-1, 0, 2, 2},       {3, 0, 2, 1},
        {0, 2, 1, 2},   {NAN, 0, 1, 1}, {0, 0, INFINITY, 1}, {1e12, 0, 1, 1},
    };
    for (const Rect& r : refused) {
        SCOPED_TRACE(::testing::PrintToString(r));
        EXPECT_FALSE(cropPixels(image, r));
    }
    // The buffer claims 4 x 3 pixels, which need 48 bytes, but holds 8.
    EXPECT_FALSE(cropPixels(PixelBuffer(4, 3, std::vector<std::uint8_t>(8)), {0, 0, 1, 1}));
    EXPECT_FALSE(cropPixels(PixelBuffer(), {0, 0, 1, 1}));
}
