#include <gtest/gtest.h>

#include <random>

#include "LiteralPointLabel.h"
#include "overlay/DimensionLabel.h"
#include "support/Printers.h"

using namespace kalbex;

namespace {

// Six points per character, twelve high: enough to tell sizes apart.
class FixedWidthText : public TextMeasuring {
  public:
    Size naturalSize(std::string_view text) const override { return {6.0 * text.size() + 0.2, 12}; }
};

}  // namespace

TEST(DimensionLabel, SizeRoundsTheTextUpAndMakesRoomForTheBadge) {
    FixedWidthText measuring;
    EXPECT_EQ(labelSize(measuring, "120 pt", false), Size(50, 20));  // ceil(36.2) + 13
    EXPECT_EQ(labelSize(measuring, "120 pt", true), Size(58, 24));
    EXPECT_EQ(labelSize(Size{0, 0}, false), Size(13, 20));
}

TEST(DimensionLabel, PartsLeaveTheBadgeOverhangingTheCapsule) {
    LabelParts withBadge = labelParts({72, 24}, true, 12);
    EXPECT_EQ(withBadge.glass, Rect(0, 0, 68, 20));
    EXPECT_EQ(withBadge.sourceIcon, Rect(58, 10, 14, 14));
    EXPECT_EQ(withBadge.text, Rect(6, 4, 51, 12));
    EXPECT_EQ(labelParts({64, 20}, false, 12).text, Rect(6, 4, 51, 12));
}

TEST(DimensionLabel, ToolTipOnlyWithASource) {
    EXPECT_EQ(labelToolTip(false, true), "");
    EXPECT_EQ(labelToolTip(true, false), "Figma canvas pixels.");
    EXPECT_EQ(labelToolTip(true, true),
              "Figma canvas pixels. Pixel estimates use available image precision; selected-layer dimensions "
              "come from Figma.");
}

TEST(PointLabelPlacement, Cases) {
    const Rect view(0, 0, 800, 600);
    const Point anchor{200, 100};
    const Size size{60, 20};
    struct Case {
        const char* name;
        LabelKind kind;
        std::optional<Point> cursor;
        std::vector<Rect> placed;
        std::vector<Rect> protectedRects;
        Rect bounds;
        Rect expected;
    } cases[] = {
        {"horizontal: centred 5 above", LabelKind::horizontal, {}, {}, {}, view, {170, 105, 60, 20}},
        {"vertical: centred 5 to the right", LabelKind::vertical, {}, {}, {}, view, {205, 90, 60, 20}},
        {"a cursor far away changes nothing",
         LabelKind::horizontal,
         Point{400, 400},
         {},
         {},
         view,
         {170, 105, 60, 20}},
        // Nothing else on screen: the first ring step (one label height plus 5 up) clears the square.
        {"cursor square pushes it up",
         LabelKind::horizontal,
         Point{200, 110},
         {},
         {},
         view,
         {170, 130, 60, 20}},
        {"above a protected rectangle",
         LabelKind::horizontal,
         {},
         {},
         {{150, 90, 100, 40}},
         view,
         {170, 135, 60, 20}},
        // Above is blocked by the cursor, so the ring's second offset (down) wins.
        {"placed label and cursor",
         LabelKind::horizontal,
         Point{200, 140},
         {{170, 105, 60, 20}},
         {},
         view,
         {170, 80, 60, 20}},
        {"clamped inside the view", LabelKind::horizontal, {}, {}, {}, {0, 0, 220, 600}, {156, 105, 60, 20}},
        {"view too small: lower-left inset corner",
         LabelKind::horizontal,
         {},
         {},
         {},
         {0, 0, 30, 10},
         {4, 4, 60, 20}},
        {"all blocked: clamped preferred",
         LabelKind::horizontal,
         {},
         {},
         {{0, 0, 800, 600}},
         view,
         {170, 105, 60, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placePointLabel(c.kind, c.cursor, c.placed, c.protectedRects, size, anchor, c.bounds),
                  c.expected);
    }
}

TEST(PointLabelPlacement, ProtectedSidesAreTriedInOrder) {
    const Rect view(0, 0, 800, 600);
    const Rect selection{150, 90, 100, 40};
    // Above the rectangle is taken by an earlier label, so the next side (below it) is used.
    Rect f = placePointLabel(LabelKind::horizontal, {}, {{170, 135, 60, 20}}, {selection}, {60, 20},
                             {200, 100}, view);
    EXPECT_EQ(f, Rect(170, 65, 60, 20));
}

TEST(PointLabelPlacement, SideOfAProtectedRectangleIsFreeOnAFractionalGrid) {
    // On a 1.5x display edges are thirds of a point; the place 5 points beyond each side only
    // touches the grown rectangle, so it must be taken whatever the rounding of the thirds.
    const Rect view(0, 0, 1280, 800);
    const Size size{60, 20};
    for (double thirds : {43.0, 83.0, 86.0}) {
        const Rect p(200, 100, 300, thirds / 1.5);
        SCOPED_TRACE(p.height);
        Rect above = placePointLabel(LabelKind::horizontal, {}, {}, {p}, size, {350, p.midY()}, view);
        EXPECT_EQ(above.y, p.maxY() + 5);
        // With the place above taken by an earlier label, the place below comes next.
        Rect below = placePointLabel(LabelKind::horizontal, {}, {above}, {p}, size, {350, p.midY()}, view);
        EXPECT_EQ(below.y, p.minY() - 5 - size.height);
    }
}

TEST(PointLabelPlacement, AgreesWithTheLiteralRuleInCrowdedViews) {
    // Edges on the grid of the scale (thirds of a point at 1.5x), rectangles reaching out of the
    // view, labels deep in the rings or with nowhere to go.
    struct Scene {
        const char* name;
        Rect view;
        int protectedCount;
        int placedCount;
        double scale;
    } scenes[] = {
        {"sparse", {0, 0, 800, 600}, 20, 10, 1},
        {"crowded", {0, 0, 800, 600}, 300, 150, 1},
        {"crowded on a 1.5x grid", {0, 0, 800, 600}, 300, 150, 1.5},
        {"away from the origin at 2x", {-300, 200, 640, 480}, 120, 80, 2},
        {"few rectangles, many labels", {0, 0, 500, 400}, 10, 200, 1.5},
        // The rings reach the view's edges across long before they do up and down, and the other way.
        {"tall narrow view", {0, 0, 180, 900}, 40, 60, 1},
        {"wide low view", {0, 0, 1600, 110}, 40, 60, 1},
        {"view smaller than the labels", {0, 0, 70, 30}, 5, 5, 1.5},
    };
    std::mt19937 random(11);
    for (const Scene& s : scenes) {
        auto at = [&](double lo, double hi) {
            return std::uniform_int_distribution<int>(static_cast<int>(lo * s.scale),
                                                      static_cast<int>(hi * s.scale))(random) /
                   s.scale;
        };
        auto pick = [&](int lo, int hi) {
            return static_cast<double>(std::uniform_int_distribution<int>(lo, hi)(random));
        };
        const Rect& v = s.view;
        for (int round = 0; round < 6; ++round) {
            std::vector<Rect> protectedRects;
            for (int i = 0; i < s.protectedCount; ++i) {
                protectedRects.push_back(
                    {at(v.minX() - 60, v.maxX()), at(v.minY() - 60, v.maxY()), at(1, 160), at(1, 100)});
            }
            std::vector<Rect> placed;
            for (int i = 0; i < s.placedCount; ++i) {
                placed.push_back(
                    {at(v.minX(), v.maxX() - 40), at(v.minY(), v.maxY() - 20), pick(40, 90), pick(20, 24)});
            }
            for (int label = 0; label < 8; ++label) {
                const LabelKind kind = label % 2 == 0 ? LabelKind::horizontal : LabelKind::vertical;
                std::optional<Point> cursor;
                if (label % 3 != 0) {
                    cursor = Point{at(v.minX(), v.maxX()), at(v.minY(), v.maxY())};
                }
                const Size size{pick(40, 90), pick(20, 24)};
                const Point anchor{at(v.minX() - 20, v.maxX() + 20), at(v.minY() - 20, v.maxY() + 20)};
                SCOPED_TRACE(::testing::Message() << s.name << ", round " << round << ", label " << label);
                EXPECT_EQ(placePointLabel(kind, cursor, placed, protectedRects, size, anchor, v),
                          literal::placePointLabel(kind, cursor, placed, protectedRects, size, anchor, v));
            }
        }
    }
}
