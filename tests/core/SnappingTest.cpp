#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "core/DisplayGeometry.h"
#include "core/Measurement.h"
#include "core/Snapping.h"

using namespace kalbex;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// An image whose pixel (x, y) is grey level shade(x, y), in RGBA order.
struct Image {
    int width;
    int height;
    std::vector<std::uint8_t> bytes;

    Image(int w, int h, const std::function<std::uint8_t(int, int)>& shade) : width(w), height(h) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                std::uint8_t v = shade(x, y);
                bytes.insert(bytes.end(), {v, v, v, 255});
            }
        }
    }

    std::vector<double> candidates(bool horizontal, const DisplayGeometry& g, double x, double y,
                                   double t = 0.1) const {
        return guideLineCandidates(width, height, bytes, false, horizontal, g, x, y, t);
    }
};

// 1× display whose pixel (px, py) is the global point (px, 100 − py).
const DisplayGeometry oneX{1, Rect(0, 0, 60, 100), 60, 100};

}  // namespace

TEST(GuideSnapLock, UpdateCases) {
    const auto none = std::optional<double>();
    struct Case {
        const char* name;
        std::optional<double> target;
        std::vector<double> candidates;
        double p;
        double position;
        bool newTarget;
        std::optional<double> targetAfter;
    } cases[] = {
        {"held within 10 ignores a candidate", 100, {107}, 108, 100, false, 100},
        {"held ignores an even nearer candidate", 100, {104}, 104, 100, false, 100},
        {"exactly 10 away still holds", 100, {}, 110, 100, false, 100},
        {"released past 10 re-locks at once", 100, {107}, 110.5, 107, true, 107},
        {"equally near: the earlier wins", none, {95, 105}, 100, 95, true, 95},
        {"equally near, other order", none, {105, 95}, 100, 105, true, 105},
        {"a strictly nearer later candidate wins", none, {94, 103}, 100, 103, true, 103},
        {"exactly 6 away snaps", none, {106}, 100, 106, true, 106},
        {"nothing within 6 releases", 100, {117.5, 80}, 111, 111, false, none},
        {"no candidates at all", none, {}, 42, 42, false, none},
    };
    for (const auto& c : cases) {
        GuideSnapLock lock{c.target};
        auto result = lock.update(c.candidates, c.p);
        EXPECT_DOUBLE_EQ(result.position, c.position) << c.name;
        EXPECT_EQ(result.newTarget, c.newTarget) << c.name;
        EXPECT_EQ(lock.target, c.targetAfter) << c.name;
    }
}

TEST(GuideSnapLock, DragSequenceHoldsThenMovesOn) {
    GuideSnapLock lock;
    std::vector<double> candidates = {100, 107};
    std::vector<std::pair<double, GuideSnapLock::Result>> steps = {
        {97, {100, true}},     // snaps to 100
        {104, {100, false}},   // 107 is nearer, but the lock holds
        {108, {100, false}},   // held
        {110.5, {107, true}},  // released, 107 within 6
        {116, {107, false}},   // still within 10 of 107
        {130, {130, false}},   // nothing near: raw pointer
    };
    for (const auto& [p, expected] : steps) {
        auto got = lock.update(candidates, p);
        EXPECT_DOUBLE_EQ(got.position, expected.position) << p;
        EXPECT_EQ(got.newTarget, expected.newTarget) << p;
    }
    EXPECT_FALSE(lock.target);
}

TEST(NearestWithin, Cases) {
    struct Case {
        std::vector<double> candidates;
        double v;
        double expected;
    } cases[] = {
        {{}, 12.5, 12.5},  {{95, 105}, 100, 95}, {{105, 95}, 100, 105}, {{50, 103, 98}, 100, 98},
        {{106}, 100, 106}, {{106.01}, 100, 100}, {{-3}, 2.5, -3},       {{200, 300}, 100, 100},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(nearestWithin(c.candidates, c.v), c.expected) << c.v;
    }
}

TEST(GuideLineCandidates, SearchWindowNeverIncludesTheFirstRow) {
    // Every row differs from the one above, so every boundary searched is a candidate.
    Image stripes(60, 100, [](int, int y) { return y % 2 ? 255 : 0; });
    // py = 3: boundaries 1 … 13.
    std::vector<double> expected;
    for (int i = 1; i <= 13; ++i) {
        expected.push_back(100 - i);
    }
    EXPECT_THAT(stripes.candidates(true, oneX, 30, 97), ElementsAreArray(expected));
    // py = 97: boundaries 87 … 99, the last row being height − 1.
    expected.clear();
    for (int i = 87; i <= 99; ++i) {
        expected.push_back(100 - i);
    }
    EXPECT_THAT(stripes.candidates(true, oneX, 30, 3), ElementsAreArray(expected));
    // py = 40.7 truncates to 40: boundaries 30 … 50.
    auto middle = stripes.candidates(true, oneX, 30, 59.3);
    ASSERT_EQ(middle.size(), 21u);
    EXPECT_DOUBLE_EQ(middle.front(), 70);
    EXPECT_DOUBLE_EQ(middle.back(), 50);
}

TEST(GuideLineCandidates, FindsRealEdgesOnA2xDisplay) {
    // 40 × 30 points at (100, 50), 80 × 60 pixels. A dark block covers pixels x ≥ 33, y ≥ 25.
    const DisplayGeometry retina{2, Rect(100, 50, 40, 30), 80, 60};
    Image block(80, 60, [](int x, int y) { return x >= 33 && y >= 25 ? 20 : 230; });

    // Horizontal: pointer at pixel (60, 30), boundary 25 is at y = 80 − 25 / 2.
    EXPECT_THAT(block.candidates(true, retina, 130, 65), ElementsAre(67.5));
    // Vertical: pointer at pixel (40, 50), boundary 33 is at x = 100 + 33 / 2.
    EXPECT_THAT(block.candidates(false, retina, 120, 55), ElementsAre(116.5));
    // The radius is 20 pixels on a 2× display: 20 pixels from the boundary is within reach, 21 is not.
    EXPECT_THAT(block.candidates(true, retina, 130, 80 - 45 / 2.0), ElementsAre(67.5));
    EXPECT_THAT(block.candidates(true, retina, 130, 80 - 46 / 2.0), IsEmpty());
    EXPECT_THAT(block.candidates(false, retina, 100 + 53 / 2.0, 55), ElementsAre(116.5));
    EXPECT_THAT(block.candidates(false, retina, 100 + 54 / 2.0, 55), IsEmpty());
    // Above the block the rows are all light: no horizontal edge.
    EXPECT_THAT(block.candidates(true, retina, 105, 65), IsEmpty());
}

TEST(GuideLineCandidates, MajorityOfTheValidSamplesDecides) {
    // On a 1× display the band half-width is 6 and the nine samples sit at offsets
    // −6 −5 −3 −2 0 1 3 4 6 from the pointer's position along the line. The edge at boundary 50
    // exists only from `edgeFrom` onwards along the line.
    const DisplayGeometry square{3, Rect(0, 0, 80, 80), 80, 80};
    struct Case {
        int edgeFrom;
        double along;
        bool found;
    } cases[] = {
        {30, 30, true},     // 5 of 9
        {31, 30, false},    // 4 of 9
        {0, 30, true},      // 9 of 9
        {70, 30, false},    // none
        {31, 30.5, true},   // 30.5 rounds away from zero to 31: 5 of 9
        {31, 30.4, false},  // 30
        // Near the image's start only 6 samples are valid (0 2 3 5 6 8 for a pointer at 2): 4 needed.
        {3, 2, true},
        {4, 2, false},
    };
    for (bool horizontal : {true, false}) {
        for (const auto& c : cases) {
            auto shade = [&](int along, int search) { return along >= c.edgeFrom && search >= 50 ? 0 : 200; };
            Image image(80, 80, [&](int x, int y) { return horizontal ? shade(x, y) : shade(y, x); });
            // The pointer sits two pixels past the boundary on the search axis.
            auto got = horizontal ? image.candidates(true, square, c.along, 80 - 52)
                                  : image.candidates(false, square, 52, 80 - c.along);
            std::vector<double> expected;
            if (c.found) {
                expected.push_back(horizontal ? 80 - 50 : 50);
            }
            EXPECT_EQ(got, expected) << (horizontal ? "horizontal " : "vertical ") << c.edgeFrom << " at "
                                     << c.along;
        }
    }
}

TEST(GuideLineCandidates, DifferenceMustExceedTheTolerance) {
    // Rows 0 … 49 at 100, the rest at 151: a difference of exactly 51 / 255 = 0.2.
    Image step(60, 100, [](int, int y) { return y < 50 ? 100 : 151; });
    EXPECT_THAT(step.candidates(true, oneX, 30, 50, 0.2), IsEmpty());
    EXPECT_THAT(step.candidates(true, oneX, 30, 50, 0.19), ElementsAre(50));
    // Byte order does not matter to the colour measure.
    EXPECT_THAT(guideLineCandidates(step.width, step.height, step.bytes, true, true, oneX, 30, 50, 0.19),
                ElementsAre(50));
}

TEST(GuideLineCandidates, BadInputGivesNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Image stripes(60, 100, [](int x, int y) { return (x + y) % 2 ? 255 : 0; });
    // Sanity: the same image and pointer do give candidates.
    ASSERT_THAT(stripes.candidates(true, oneX, 30, 50), ::testing::Not(IsEmpty()));
    ASSERT_THAT(stripes.candidates(false, oneX, 30, 50), ::testing::Not(IsEmpty()));

    Image column(1, 100, [](int, int y) { return y % 2 ? 255 : 0; });
    Image row(60, 1, [](int x, int) { return x % 2 ? 255 : 0; });
    std::vector<std::uint8_t> shortBytes(stripes.bytes.begin(), stripes.bytes.end() - 4);
    const DisplayGeometry zeroFrame{1, Rect(0, 0, 0, 0), 60, 100};
    const DisplayGeometry zeroPixels{1, Rect(0, 0, 60, 100), 0, 0};
    const DisplayGeometry negative{1, Rect(0, 0, 60, 100), -60, -100};

    for (bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
        EXPECT_THAT(column.candidates(horizontal, oneX, 0.5, 50), IsEmpty());
        EXPECT_THAT(row.candidates(horizontal, oneX, 30, 99.5), IsEmpty());
        EXPECT_THAT(guideLineCandidates(60, 100, shortBytes, false, horizontal, oneX, 30, 50, 0.1),
                    IsEmpty());
        EXPECT_THAT(guideLineCandidates(0, 100, {}, false, horizontal, oneX, 30, 50, 0.1), IsEmpty());
        EXPECT_THAT(guideLineCandidates(-60, -100, stripes.bytes, false, horizontal, oneX, 30, 50, 0.1),
                    IsEmpty());
        for (double bad : {nan, inf, -inf, 1e300, -1e300}) {
            EXPECT_THAT(stripes.candidates(horizontal, oneX, bad, 50), IsEmpty()) << bad;
            EXPECT_THAT(stripes.candidates(horizontal, oneX, 30, bad), IsEmpty()) << bad;
        }
        EXPECT_THAT(stripes.candidates(horizontal, zeroFrame, 30, 50), IsEmpty());
        EXPECT_THAT(stripes.candidates(horizontal, zeroPixels, 30, 50), IsEmpty());
        EXPECT_THAT(stripes.candidates(horizontal, negative, 30, 50), IsEmpty());
        // A pointer far off the display finds nothing to compare.
        EXPECT_THAT(stripes.candidates(horizontal, oneX, -500, -500), IsEmpty());
    }
}

TEST(GuideSnapTargets, OrderAndExclusion) {
    const DisplayGeometry display{1, Rect(10, 20, 300, 200), 600, 400};
    std::vector<Selection> selections = {
        {Uuid::random(), Rect(50, 60, 20, 10), false},
        {Uuid::random(), Rect(1000, 2000, 40, 30), true}};  // another display
    Guide dragged{Uuid::random(), true, 150, 1};
    Guide otherHorizontal{Uuid::random(), true, 90, 1};
    Guide vertical{Uuid::random(), false, 70, 1};
    Guide elsewhereHorizontal{Uuid::random(), true, 95, 2};
    Guide elsewhereVertical{Uuid::random(), false, 75, 2};
    std::vector<Guide> guides = {dragged, vertical, elsewhereHorizontal, otherHorizontal, elsewhereVertical};

    EXPECT_THAT(guideSnapTargets(true, display, selections, guides, dragged.id),
                ElementsAre(20, 220, 60, 65, 70, 2000, 2015, 2030, 90));
    EXPECT_THAT(guideSnapTargets(true, display, selections, guides, std::nullopt),
                ElementsAre(20, 220, 60, 65, 70, 2000, 2015, 2030, 150, 90));
    EXPECT_THAT(guideSnapTargets(false, display, selections, guides, vertical.id),
                ElementsAre(10, 310, 50, 60, 70, 1000, 1020, 1040));
    EXPECT_THAT(guideSnapTargets(false, display, selections, guides, dragged.id),
                ElementsAre(10, 310, 50, 60, 70, 1000, 1020, 1040, 70));
    EXPECT_THAT(guideSnapTargets(true, display, {}, {}, std::nullopt), ElementsAre(20, 220));
}
