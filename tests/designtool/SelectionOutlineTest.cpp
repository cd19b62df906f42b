/*
 * Checks the search for a blue selection outline in a screenshot: given a search area, a design
 * size and a scale, it must return the interior of the one matching outline or nothing. The
 * fixture draws one such outline, and each test changes the picture, the area, the expected size
 * or the stop token before calling find. Expected rectangles are in image pixels and leave out the
 * blue lines themselves.
 */
#include "designtool/SelectionOutline.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <stop_token>
#include <vector>

#include "OutlineImages.h"
#include "support/Printers.h"

namespace kalbex {
namespace {

using testing::layerGrey;
using testing::TestImage;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A 200 × 100 pixel layer of 100 × 50 design units at 2 pixels per unit, outlined with 2-pixel lines.
class OutlineSearch : public ::testing::Test {
  protected:
    OutlineSearch() {
        image.fill(60, 60, 200, 100, layerGrey);
        image.outline(60, 60, 200, 100);
    }

    // The defaults describe the fixture's own layer, so a test passes only what it varies. A
    // default-constructed stop_token never reports a stop.
    std::optional<Rect> find(const PixelBuffer& buffer, Rect search = {0, 0, 400, 300},
                             Size design = {100, 50}, Size perUnit = {2, 2}, std::stop_token token = {}) {
        return findSelectionOutline(buffer, search, design, perUnit, token);
    }

    TestImage image{400, 300};
};

TEST_F(OutlineSearch, FindsTheInteriorOfTheOutlineInEitherByteOrder) {
    EXPECT_EQ(find(image.buffer(false)), Rect(60, 60, 200, 100));
    EXPECT_EQ(find(image.buffer(true)), Rect(60, 60, 200, 100));
}

TEST_F(OutlineSearch, ToleratesASlightlyDifferentScaleAndAFractionalSearchArea) {
    // These scales predict 100 × 1.99 = 199 by 50 × 2.01 = 100.5 pixels, while the drawn interior
    // is 200 × 100. The result must be the drawn size, not the predicted one.
    EXPECT_EQ(find(image.buffer(), {0.5, 0.5, 398.7, 298.2}, {100, 50}, {1.99, 2.01}),
              Rect(60, 60, 200, 100));
}

TEST_F(OutlineSearch, RejectsOutlinesThatAreNotOneSolidRectangleOfTheExpectedSize) {
    struct Case {
        const char* name;
        void (*arrange)(TestImage&);
        Size design;
    };
    // Sizes are in design units, doubled by the default scale. {30, 20} predicts 60 × 40 pixels,
    // which both side-by-side outlines match, so neither may be picked; {90, 50} predicts 180
    // pixels where 200 are drawn. The covered part is 20 of the left line's 100 rows.
    const std::vector<Case> cases = {
        {"a fifth of the left line covered",
         [](TestImage& i) { i.fill(58, 80, 2, 20, layerGrey); },
         {100, 50}},
        {"two equal layers side by side",
         [](TestImage& i) {
             i = TestImage(400, 300);
             i.outline(40, 100, 60, 40);
             i.outline(160, 100, 60, 40);
         },
         {30, 20}},
        {"another size", [](TestImage&) {}, {90, 50}},
        {"lines too thick", [](TestImage& i) { i.outline(60, 60, 200, 100, 10); }, {100, 50}},
        {"too small to tell", [](TestImage& i) { i.outline(300, 200, 30, 30); }, {15, 15}},
    };
    for (const auto& c : cases) {
        // Each case draws on its own copy, so one arrangement can't leak into the next.
        TestImage copy = image;
        c.arrange(copy);
        EXPECT_EQ(find(copy.buffer(), {0, 0, 400, 300}, c.design), std::nullopt) << c.name;
    }
}

TEST_F(OutlineSearch, FindsOneOfTwoEqualLayersWhenOnlyOneIsSearched) {
    TestImage twoLayers(400, 300);
    twoLayers.outline(40, 100, 60, 40);
    twoLayers.outline(160, 100, 60, 40);
    // The area ends at x = 130. The first outline with its lines spans x 38 to 101, and the second
    // starts at 158, so only one candidate is left.
    EXPECT_EQ(find(twoLayers.buffer(), {0, 0, 130, 300}, {30, 20}), Rect(40, 100, 60, 40));
}

TEST_F(OutlineSearch, LooksOnlyInsideTheSearchArea) {
    // The first area stops at x = 200, before the right line at 260. The second spans 50 to 269 by
    // 50 to 169 and holds the whole outline, lines included.
    EXPECT_EQ(find(image.buffer(), {0, 0, 200, 300}), std::nullopt);
    EXPECT_EQ(find(image.buffer(), {50, 50, 220, 120}), Rect(60, 60, 200, 100));
}

TEST_F(OutlineSearch, GivesUpWhenCancelled) {
    std::stop_source source;
    // The stop is requested before the search starts. All other arguments are ones that find the
    // outline, so only the token can explain an empty result.
    source.request_stop();
    EXPECT_EQ(find(image.buffer(), {0, 0, 400, 300}, {100, 50}, {2, 2}, source.get_token()), std::nullopt);
}

TEST_F(OutlineSearch, UnusableInputFindsNothingWithoutReadingOutsideTheImage) {
    const PixelBuffer good = image.buffer();
    // Declares 300 rows but holds bytes for 299, so trusting the declared height would read past
    // the end.
    const PixelBuffer shortBytes(400, 300, std::vector<std::uint8_t>(400 * 299 * 4, 0));
    struct Case {
        const char* name;
        PixelBuffer buffer;
        Rect search;
        Size design;
        Size perUnit;
    };
    // The negative case multiplies out to -100 × -2 = 200 by -50 × -2 = 100, exactly the drawn
    // outline, so checking only the product would accept it. In the last case the interior would
    // be 400 × 300, which leaves no room for the lines around it.
    const std::vector<Case> cases = {
        {"empty image", PixelBuffer(), {0, 0, 400, 300}, {100, 50}, {2, 2}},
        {"too few bytes", shortBytes, {0, 0, 400, 300}, {100, 50}, {2, 2}},
        {"search area outside the image", good, {500, 400, 300, 300}, {100, 50}, {2, 2}},
        {"search area NaN", good, {nan, 0, 400, 300}, {100, 50}, {2, 2}},
        {"design size NaN", good, {0, 0, 400, 300}, {nan, 50}, {2, 2}},
        {"scale NaN", good, {0, 0, 400, 300}, {100, 50}, {2, nan}},
        {"negative design size", good, {0, 0, 400, 300}, {-100, -50}, {-2, -2}},
        {"outline as large as the search area", good, {0, 0, 400, 300}, {200, 150}, {2, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find(c.buffer, c.search, c.design, c.perUnit), std::nullopt) << c.name;
    }
    // Huge coordinates are clipped to the image, not converted as they are.
    EXPECT_EQ(find(good, {-1e300, -1e300, 2e300, 2e300}), Rect(60, 60, 200, 100));
}

}  // namespace
}  // namespace kalbex
