/*
 * Checks the parts that need no accessibility tree: turning a snapshot into a canvas transform,
 * the status text, and the two number parsers. The snapshot helper fills the fields directly, and
 * tables of cases compare each result with a value worked out by hand. Snapshot rectangles measure
 * y downwards from the top of the screen, transforms upwards from the bottom, so expected
 * rectangles are flipped with the screen height.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "designtool/FigmaAccessibilitySnapshot.h"
#include "support/Printers.h"

namespace kalbex {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Sets just the four fields that matter here; the selected size keeps its default.
FigmaAccessibilitySnapshot snapshot(std::optional<double> zoom, std::optional<double> interfaceScale,
                                    std::optional<Rect> canvas, std::vector<Rect> excluded = {}) {
    FigmaAccessibilitySnapshot s;
    s.zoom = zoom;
    s.interfaceScale = interfaceScale;
    s.canvasBounds = canvas;
    s.excludedBounds = std::move(excluded);
    return s;
}

TEST(CanvasTransform, FlipsTheCanvasIntoGlobalPointsWithZoomTimesInterfaceScale) {
    auto transform = snapshot(0.5, 2.0, Rect(100, 50, 800, 600)).canvasTransform(1000);

    ASSERT_TRUE(transform);
    // The flipped y is the screen height minus the canvas's lower edge: 1000 - (50 + 600) = 350.
    // The scale is 0.5 × 2.0 = 1.0.
    EXPECT_EQ(transform->bounds, Rect(100, 350, 800, 600));
    EXPECT_EQ(transform->scale, 1.0);
    EXPECT_TRUE(transform->excludedBounds.empty());
    EXPECT_TRUE(transform->approximate);
    EXPECT_EQ(transform->source, MeasurementSource::figma);
    EXPECT_EQ(transform->reference, std::nullopt);
}

TEST(CanvasTransform, KeepsOnlyTheOutermostOfNestedExcludedAreasThatTouchTheCanvas) {
    const Rect canvas(0, 0, 1000, 800);
    const Rect a(10, 10, 20, 20);
    const Rect b(0, 0, 100, 100);    // contains a
    const Rect x(500, 500, 50, 50);  // unrelated
    const Rect outside(1200, 0, 50, 50);
    const Rect edgeOnly(1000, 0, 50, 50);  // shares the canvas's right edge
    // The 1000 must match the screen height passed to canvasTransform below. Area b, for example,
    // moves from y = 0 to 1000 - 100 = 900.
    auto flipped = [](Rect r) { return Rect(r.x, 1000 - r.maxY(), r.width, r.height); };

    struct Case {
        const char* name;
        std::vector<Rect> excluded;
        std::vector<Rect> kept;
    };
    // In {x, a, outside, b}, a goes because the later b contains it and outside goes because it
    // misses the canvas, leaving x and b in their original order. Two identical areas contain each
    // other, yet one must survive. Area edgeOnly starts at x = 1000, just where the canvas ends,
    // so the overlap has no width.
    const std::vector<Case> cases = {
        {"inner then outer", {a, b}, {b}},
        {"outer then inner", {b, a}, {b}},
        {"others keep their order", {x, a, outside, b}, {x, b}},
        {"the same area twice", {x, x}, {x}},
        {"not touching the canvas", {outside, edgeOnly}, {}},
    };
    for (const auto& c : cases) {
        auto transform = snapshot(1, 1, canvas, c.excluded).canvasTransform(1000);
        ASSERT_TRUE(transform) << c.name;
        std::vector<Rect> expected;
        for (const Rect& r : c.kept) {
            expected.push_back(flipped(r));
        }
        EXPECT_EQ(transform->excludedBounds, expected) << c.name;
    }
}

TEST(CanvasTransform, IsAbsentWhenAnInputIsMissingOrUnusable) {
    const Rect canvas(100, 50, 800, 600);
    struct Case {
        const char* name;
        FigmaAccessibilitySnapshot snapshot;
        double screenHeight;
    };
    // Each row spoils one aspect of an input set that otherwise works. In the last one both
    // factors are finite and positive, but 1e200 × 1e200 exceeds the range of a double and becomes
    // infinity, so the product needs its own check.
    const std::vector<Case> cases = {
        {"no zoom", snapshot(std::nullopt, 1, canvas), 1000},
        {"zero zoom", snapshot(0, 1, canvas), 1000},
        {"no interface scale", snapshot(1, std::nullopt, canvas), 1000},
        {"interface scale NaN", snapshot(1, nan, canvas), 1000},
        {"negative interface scale", snapshot(1, -1, canvas), 1000},
        {"no canvas", snapshot(1, 1, std::nullopt), 1000},
        {"canvas one point wide", snapshot(1, 1, Rect(0, 0, 1, 600)), 1000},
        {"canvas at infinity", snapshot(1, 1, Rect(inf, 0, 800, 600)), 1000},
        {"canvas size NaN", snapshot(1, 1, Rect(0, 0, 800, nan)), 1000},
        {"screen height NaN", snapshot(1, 1, canvas), nan},
        {"scale overflows", snapshot(1e200, 1e200, canvas), 1000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.snapshot.canvasTransform(c.screenHeight), std::nullopt) << c.name;
    }
}

TEST(StatusSummary, NamesWhatIsMissingOrTellsZoomAndInterfaceScale) {
    const Rect canvas(0, 0, 100, 100);
    struct Case {
        FigmaAccessibilitySnapshot snapshot;
        std::string expected;
    };
    // Whole percentages print without decimals and others with two, so 0.333 becomes 33.30%. As
    // soon as something is missing, only the missing names appear, in a fixed order: the row with
    // zoom 2 and no interface scale doesn't mention 200%.
    const std::vector<Case> cases = {
        {snapshot(0.5, 1, canvas), "≈50% zoom · 100% interface"},
        {snapshot(0.333, 1.25, canvas), "≈33.30% zoom · 125% interface"},
        {snapshot(0.5, 1, std::nullopt), "unavailable: canvas bounds"},
        {snapshot(std::nullopt, 1, std::nullopt), "unavailable: zoom, canvas bounds"},
        {snapshot(std::nullopt, std::nullopt, std::nullopt),
         "unavailable: zoom, canvas bounds, interface scale"},
        {snapshot(2, std::nullopt, canvas), "unavailable: interface scale"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.snapshot.statusSummary(), c.expected);
    }
}

TEST(ParsePercentage, ReadsTheNumberBeforeTheFirstPercentSign) {
    struct Case {
        std::string text;
        std::optional<double> expected;
    };
    // The number must start the text, apart from white space, so "Zoom 100%" fails while "50%
    // zoom" works. A comma is read as a decimal point: "33,3 %" gives 0.333 and "1,000%" means
    // 1.000 percent, or 0.01. Zero, negative, non-finite and overflowing numbers are refused.
    const std::vector<Case> cases = {
        {"100%", 1.0},
        {"33,3 %", 0.333},
        {"125％", 1.25},
        {"50٪", 0.5},
        {" \t75\n%", 0.75},
        {"12\u202F%", 0.12},  // narrow no-break space, as some locales write it
        {"50% zoom", 0.5},
        {"50%%", 0.5},
        {"+5%", 0.05},
        {"Zoom 100%", std::nullopt},
        {"%", std::nullopt},
        {"100", std::nullopt},
        {"0%", std::nullopt},
        {"-5%", std::nullopt},
        {"inf%", std::nullopt},
        {"nan%", std::nullopt},
        {"1e400%", std::nullopt},
        {"1.5.2%", std::nullopt},
        {"1,000%", 0.01},  // a comma is always a decimal separator
        {"0x10%", std::nullopt},
    };
    for (const auto& c : cases) {
        auto value = parsePercentage(c.text);
        // A fatal check, because the expected value is dereferenced below and must exist whenever
        // the parsed one does.
        ASSERT_EQ(value.has_value(), c.expected.has_value()) << c.text;
        if (value) {
            // Dividing by 100 can round differently from the literal, as with 33.3 and 0.333, so
            // the comparison allows a few units in the last place.
            EXPECT_DOUBLE_EQ(*value, *c.expected) << c.text;
        }
    }
}

TEST(ParseDecimal, TakesTheWholeTextInTheCLocale) {
    struct Case {
        std::string text;
        std::optional<double> expected;
    };
    // Stricter than the percentage parser: spaces on either side, a comma or trailing letters make
    // the text invalid. It does accept negative numbers, which rotations need. One leading plus is
    // allowed, but "+-1" is not a number.
    const std::vector<Case> cases = {
        {"120", 120},          {"64.5", 64.5},         {"-15", -15},         {"+2", 2},
        {"1e2", 100},          {"", std::nullopt},     {" 5", std::nullopt}, {"5 ", std::nullopt},
        {"1,5", std::nullopt}, {"12px", std::nullopt}, {"+", std::nullopt},  {"+-1", std::nullopt},
    };
    for (const auto& c : cases) {
        // Exact comparison works here because each expected number, 64.5 included, has an exact
        // binary form.
        EXPECT_EQ(parseDecimal(c.text), c.expected) << "'" << c.text << "'";
    }
}

}  // namespace
}  // namespace kalbex
