/*
 * Checks how a rectangle in display points becomes a measured size, how a number becomes text and
 * how rectangle edges are pulled onto a reference layer. A usable canvas that contains the
 * rectangle takes precedence over the display; otherwise the display gives points or backing
 * pixels. A reference layer adds rounding, and its stated size replaces the measured one on an
 * axis whose edges coincide.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "core/DisplayGeometry.h"
#include "core/MeasuredValue.h"
#include "core/Measurement.h"
#include "support/Printers.h"

using namespace kalbex;

namespace {

const DisplayGeometry oneX{1, Rect(0, 0, 1000, 800), 1000, 800};
const DisplayGeometry twoX{2, Rect(0, 0, 1000, 800), 2000, 1600};

// The scale is display points per canvas pixel, so 120 points at 0.5 measure 240 canvas pixels.
CanvasTransform canvasAt(double scale, std::optional<CanvasReference> reference = std::nullopt) {
    CanvasTransform canvas;
    canvas.bounds = Rect(0, 0, 1000, 800);
    canvas.scale = scale;
    canvas.source = MeasurementSource::figma;
    canvas.reference = reference;
    return canvas;
}

void expectSize(Size got, Size expected, const std::string& name) {
    EXPECT_DOUBLE_EQ(got.width, expected.width) << name;
    EXPECT_DOUBLE_EQ(got.height, expected.height) << name;
}

}  // namespace

TEST(MeasuredSize, UnitsAndCanvas) {
    const Rect r(100, 100, 120, 40);
    CanvasTransform excluded = canvasAt(0.5);
    // Overlaps only a 20 × 20 corner of the measured rectangle (x 200 to 220, y 120 to 140), which
    // is enough to rule the canvas out.
    excluded.excludedBounds = {Rect(200, 120, 50, 50)};
    CanvasTransform broken = canvasAt(0);
    // In the two canvas pixel rows the display alone would give 120 × 40, as points on twoX and as
    // backing pixels on oneX, so 240 × 80 can only come from the canvas scale.
    struct Case {
        const char* name;
        const DisplayGeometry& geometry;
        bool backing;
        std::optional<CanvasTransform> canvas;
        Size expected;
    } cases[] = {
        {"points", twoX, false, std::nullopt, {120, 40}},
        {"backing pixels", twoX, true, std::nullopt, {240, 80}},
        {"canvas pixels whatever the units", twoX, false, canvasAt(0.5), {240, 80}},
        {"canvas pixels with backing units", oneX, true, canvasAt(0.5), {240, 80}},
        {"excluded area: points", twoX, false, excluded, {120, 40}},
        {"excluded area: backing", twoX, true, excluded, {240, 80}},
        {"unusable canvas scale", twoX, true, broken, {240, 80}},
    };
    for (const auto& c : cases) {
        expectSize(measuredSize(c.geometry, c.backing, c.canvas, r), c.expected, c.name);
    }
    // A canvas that does not contain the rectangle is not used either.
    expectSize(measuredSize(twoX, false, canvasAt(0.5), Rect(990, 100, 20, 10)), {20, 10}, "outside");
}

// The step is the smallest power of ten not below one backing pixel, which is 1 / (scale × sx)
// canvas pixels, and is at most 1. At scale 4 and sx 2 that pixel is 0.125, so the step is 1; at
// scale 8 it is 0.0625, so 12.34 becomes 12.3.
TEST(MeasuredSize, ReferenceRoundsToTheDisplayPrecision) {
    // Far away from the reference layer, so only the step rounding applies.
    const CanvasReference reference{Rect(700, 600, 10, 10), {999, 999}, 2};
    // 12.34 canvas pixels at the given scale; sx = 2 on twoX.
    struct Case {
        const char* name;
        const DisplayGeometry& geometry;
        double scale;
        double width;
        double height;
    } cases[] = {
        {"scale 4, 2×: one backing pixel is 1/8, whole canvas pixels", twoX, 4, 12, 12},
        {"scale 8, 2×: one backing pixel is 1/16, tenths", twoX, 8, 12.3, 12.3},
        {"scale 0.5, 1×: the step would be 10 and is capped at 1", oneX, 0.5, 12, 12},
    };
    for (const auto& c : cases) {
        Rect r(100, 100, 12.34 * c.scale, 12.34 * c.scale);
        expectSize(measuredSize(c.geometry, false, canvasAt(c.scale, reference), r), {c.width, c.height},
                   c.name);
    }
    // Halves round away from zero: 2.5 canvas pixels at step 1.
    expectSize(measuredSize(twoX, false, canvasAt(4, reference), Rect(100, 100, 10, 14)), {3, 4}, "halves");
    // Each axis has its own step: sx = 2 gives tenths at scale 8, sy = 1 gives whole pixels.
    const DisplayGeometry wide{3, Rect(0, 0, 1000, 800), 2000, 800};
    expectSize(measuredSize(wide, false, canvasAt(8, reference), Rect(100, 100, 8 * 12.34, 8 * 12.34)),
               {12.3, 12}, "per axis");
}

TEST(MeasuredSize, ExactReferenceMatchPerAxis) {
    // The layer is drawn at 100 × 50 points at scale 0.5 but states 200.4 × 99.6: the measured
    // size is the stated one when both edges of an axis coincide.
    const Rect bounds(300, 200, 100, 50);
    // The tolerance of 2 plays no part in this match: an edge 0.002 off is well inside it and
    // still counts as different.
    const CanvasReference reference{bounds, {200.4, 99.6}, 2};
    // y grows upwards, so the top edge is y + height. In its row it lies at 250.002 against 250,
    // and the height measures 100.004, which rounds to 100.
    struct Case {
        const char* name;
        Rect r;
        Size expected;
    } cases[] = {
        {"all four edges", bounds, {200.4, 99.6}},
        {"within 0.001 on every edge", Rect(300.0009, 199.9991, 99.9991, 50.0018), {200.4, 99.6}},
        {"0.002 off on the left edge loses only the width", Rect(300.002, 200, 99.998, 50), {200, 99.6}},
        {"0.002 off on the top edge loses only the height", Rect(300, 200, 100, 50.002), {200.4, 100}},
        {"both axes off", Rect(301, 201, 98, 48), {196, 96}},
    };
    for (const auto& c : cases) {
        expectSize(measuredSize(oneX, false, canvasAt(0.5, reference), c.r), c.expected, c.name);
    }
}

TEST(MeasuredSize, UnusableDisplayScaleDoesNotPoisonTheValue) {
    const CanvasReference reference{Rect(700, 600, 10, 10), {999, 999}, 2};
    const DisplayGeometry zeroFrame{4, Rect(0, 0, 0, 0), 100, 100};
    const DisplayGeometry zeroPixels{5, Rect(0, 0, 1000, 800), 0, 0};
    // Multiplying by 4, a power of two, and dividing by it again is exact in binary, so the
    // unrounded case can expect 12.34 itself.
    const Rect r(100, 100, 12.34 * 4, 12.34 * 4);
    // No usable step: the value is left unrounded.
    expectSize(measuredSize(zeroFrame, false, canvasAt(4, reference), r), {12.34, 12.34}, "zero frame");
    // No backing pixels: the step is capped at whole canvas pixels.
    expectSize(measuredSize(zeroPixels, false, canvasAt(4, reference), r), {12, 12}, "zero pixels");
}

TEST(FormatMeasurement, Cases) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {120.004, "120"},  {12.3, "12.30"},
        {-0.001, "0"},     {0.333, "0.33"},
        {99.995, "100"},   {99.9, "99.90"},
        {12.004, "12"},    {0, "0"},
        {-12.5, "-12.50"}, {-3.001, "-3"},
        {0.005, "0.01"},   {1234567, "1234567"},
        {2.5, "2.50"},     {1e21, "1000000000000000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatMeasurement(c.v), c.text) << c.v;
    }
}

TEST(FormatMeasurement, NonFiniteValuesReadAsADash) {
    for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(formatMeasurement(v), "\u2014") << v;
    }
}

// The layer spans 100 to 150 on both axes. The pointer, or the rectangle's centre with useCentre,
// decides which edges may move: within the layer's extent both can, beside it only the edge facing
// the layer. An edge snaps within the tolerance while the opposite one stays put, so 151 to 200
// becomes 150 to 200 and the width grows from 49 to 50.
TEST(SnapToReference, Cases) {
    const Rect bounds(100, 100, 50, 50);
    const CanvasReference loose{bounds, {100, 100}, 2};
    const CanvasReference tight{bounds, {100, 100}, 0.5};
    struct Case {
        const char* name;
        const CanvasReference& reference;
        Point p;
        bool useCentre;
        Rect r;
        Rect expected;
    } cases[] = {
        {"inside: both x edges snap",
         loose,
         {125, 125},
         false,
         Rect(101, 110, 48, 30),
         Rect(100, 110, 50, 30)},
        {"inside with a tight tolerance: unchanged",
         tight,
         {125, 125},
         false,
         Rect(101, 110, 48, 30),
         Rect(101, 110, 48, 30)},
        {"inside: both y edges snap",
         loose,
         {125, 125},
         false,
         Rect(110, 98, 30, 53),
         Rect(110, 100, 30, 50)},
        {"right of the layer: left edge onto its right side",
         loose,
         {170, 125},
         false,
         Rect(151, 110, 49, 30),
         Rect(150, 110, 50, 30)},
        {"left of the layer: right edge onto its left side",
         loose,
         {80, 125},
         false,
         Rect(50, 110, 48.5, 30),
         Rect(50, 110, 50, 30)},
        {"above the layer: bottom edge onto its top",
         loose,
         {125, 170},
         false,
         Rect(110, 151.5, 30, 40),
         Rect(110, 150, 30, 41.5)},
        {"below the layer: top edge onto its bottom",
         loose,
         {125, 80},
         false,
         Rect(110, 60, 30, 41),
         Rect(110, 60, 30, 40)},
        {"beside and outside the vertical extent: nothing",
         loose,
         {170, 170},
         false,
         Rect(151, 151, 49, 30),
         Rect(151, 151, 49, 30)},
        {"the centre stands in for the pointer",
         loose,
         {0, 0},
         true,
         Rect(101, 101, 48, 48),
         Rect(100, 100, 50, 50)},
        {"a snapped edge crossing the other edge leaves zero width",
         loose,
         {170, 125},
         false,
         Rect(148.5, 110, 1, 30),
         Rect(150, 110, 0, 30)},
    };
    // In the last row the left edge moves from 148.5 to 150, past the right edge at 149.5. The
    // right edge stays, because the pointer is right of the layer, and the width is held at 0
    // instead of -0.5.
    for (const auto& c : cases) {
        EXPECT_EQ(snapToReference(c.reference, c.p, c.useCentre, c.r), c.expected) << c.name;
    }
}
