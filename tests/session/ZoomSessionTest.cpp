/*
 * Checks how zoom level, anchor and display ID together determine the source square, and what a
 * reset clears. Each test builds its own ZoomSession, so none depends on state left by another.
 */
#include <gtest/gtest.h>

#include <vector>

#include "session/ZoomSession.h"
#include "support/Printers.h"

using namespace kalbex;

namespace {

const DisplayGeometry display{3, Rect(0, 0, 800, 600), 1600, 1200};

PixelBuffer onePixel() {
    return PixelBuffer(1, 1, std::vector<std::uint8_t>{1, 2, 3, 255});
}

}  // namespace

TEST(ZoomSession, FactorsAndSourceSideFollowTheLevel) {
    // The factor is 2 to the power level + 1, and the side is 240 / factor. Level 1 gives 4 and
    // 60, so the square centred on (100, 200) is (70, 170, 60, 60).
    struct Case {
        int level;
        int factor;
        double side;
    } cases[] = {{0, 2, 120}, {1, 4, 60}, {2, 8, 30}, {3, 16, 15}};
    for (const auto& c : cases) {
        ZoomSession zoom;
        zoom.setLevel(c.level);
        zoom.anchor = Point{100, 200};
        zoom.displayID = display.id;
        EXPECT_EQ(zoom.factor(), c.factor) << c.level;
        EXPECT_EQ(zoom.sourceSquare(display), Rect(100 - c.side / 2, 200 - c.side / 2, c.side, c.side))
            << c.level;
    }
}

TEST(ZoomSession, LevelStaysWithinItsRange) {
    ZoomSession zoom;
    EXPECT_EQ(zoom.level(), 1);
    zoom.setLevel(4);
    EXPECT_EQ(zoom.level(), 3);
    zoom.setLevel(-1);
    EXPECT_EQ(zoom.level(), 0);
    // The static form clamps as well: 9 yields the factor of level 3.
    EXPECT_EQ(ZoomSession::factor(9), 16);
}

TEST(ZoomSession, NoSourceSquareWithoutAnchorOrOnAnotherDisplay) {
    ZoomSession zoom;
    // The display matches here, so the missing anchor alone must prevent a square.
    zoom.displayID = display.id;
    EXPECT_EQ(zoom.sourceSquare(display), std::nullopt);

    zoom.anchor = Point{10, 10};
    zoom.displayID = display.id + 1;
    EXPECT_EQ(zoom.sourceSquare(display), std::nullopt);

    // The anchor is still set; an absent display ID counts as no match.
    zoom.displayID.reset();
    EXPECT_EQ(zoom.sourceSquare(display), std::nullopt);
}

TEST(ZoomSession, ResetForgetsPlaceAndImagesButKeepsTheLevel) {
    ZoomSession zoom;
    ZoomImageStore images;
    // Level 3 differs from the initial 1, so a reset that restored the default would be caught.
    zoom.setLevel(3);
    zoom.frozen = true;
    zoom.anchor = Point{1, 2};
    zoom.displayID = 4;
    images.presented = onePixel();
    images.snapshot = onePixel();

    resetZoom(zoom, images);

    EXPECT_FALSE(zoom.frozen);
    EXPECT_EQ(zoom.anchor, std::nullopt);
    EXPECT_EQ(zoom.displayID, std::nullopt);
    EXPECT_EQ(zoom.level(), 3);
    EXPECT_FALSE(images.presented.has_value());
    EXPECT_FALSE(images.snapshot.has_value());
}
