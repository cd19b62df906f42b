/*
 * Checks the functions that work out where new images and their toolbar go, and the texts shown
 * for them. They take plain rectangles, points and screens and return values, so no window or
 * controller is needed. Each screen has a full frame and a visible frame. The y axis points up, so
 * standing under an image means a smaller y.
 */
#include <gtest/gtest.h>

#include "images/ImagePlacement.h"
#include "support/Printers.h"

namespace kalbex {
namespace {

TEST(ImagePlacement, NewImagesFitIntoSevenTenthsOfTheVisibleFrameAndAreNeverEnlarged) {
    // For the tall image the scale is 700 / 2000 = 0.35, giving 35 by 700 at x = 100 + 965 / 2 =
    // 582.5 and y = 40 + 150 = 190. A given origin is used as it is, even when it puts part of the
    // image outside the visible frame.
    struct Case {
        Size image;
        Rect visible;
        std::optional<Point> origin;
        Rect expected;
    } cases[] = {
        // min(1, 980 / 3500, 630 / 2100) = 0.28, centred.
        {{3500, 2100}, Rect(0, 0, 1400, 900), std::nullopt, Rect(210, 156, 980, 588)},
        {{100, 50}, Rect(0, 0, 1400, 900), std::nullopt, Rect(650, 425, 100, 50)},
        // A tall image is bound by the height; the visible frame's own origin counts.
        {{100, 2000}, Rect(100, 40, 1000, 1000), std::nullopt, Rect(582.5, 190, 35, 700)},
        // A replaced image's origin is kept, the size is the new image's.
        {{3500, 2100}, Rect(0, 0, 1400, 900), Point{-30, 700}, Rect(-30, 700, 980, 588)},
    };
    for (const Case& c : cases) {
        const Rect r = newImageFrame(c.image, c.visible, c.origin);
        EXPECT_NEAR(r.x, c.expected.x, 1e-9) << c.image.width << "x" << c.image.height;
        EXPECT_NEAR(r.y, c.expected.y, 1e-9);
        EXPECT_NEAR(r.width, c.expected.width, 1e-9);
        EXPECT_NEAR(r.height, c.expected.height, 1e-9);
    }
}

TEST(ImagePlacement, NewImageGoesOnTheScreenUnderThePointerElseThePrimary) {
    const std::vector<ImageScreen> screens{{Rect(0, 0, 100, 100), Rect(0, 0, 100, 90)},
                                           {Rect(100, 0, 100, 100), Rect(100, 0, 100, 100)}};
    EXPECT_EQ(screenForNewImage(screens, Point{150, 50})->frame, screens[1].frame);
    // A pointer outside both screens counts like no pointer at all: the first screen in the list
    // is taken.
    EXPECT_EQ(screenForNewImage(screens, Point{500, 50})->frame, screens[0].frame);
    EXPECT_EQ(screenForNewImage(screens, std::nullopt)->frame, screens[0].frame);
    EXPECT_FALSE(screenForNewImage({}, Point{0, 0}));
}

TEST(ImagePlacement, ToolbarStandsUnderTheImageAboveItAtTheBottomAndInsideTheVisibleFrame) {
    const std::vector<ImageScreen> one{{Rect(0, 0, 1440, 900), Rect(0, 30, 1440, 850)}};
    // The toolbar is 418 by 60 with a gap of 4. Under the first image: x = 700 - 209 = 491, y =
    // 300 - 64 = 236. Under the second, y would be 40 - 64 = -24, below the visible bottom of 30,
    // so it goes above at 340 + 4 = 344. The limits at the right and top are 1440 - 418 = 1022 and
    // 880 - 60 = 820.
    struct Case {
        const char* name;
        std::optional<Rect> image;
        Point pointer;
        Point expected;
    } cases[] = {
        {"under the image, centred", Rect(400, 300, 600, 300), {}, {491, 236}},
        {"above an image at the bottom", Rect(400, 40, 600, 300), {}, {491, 344}},
        {"clamped at the left", Rect(-300, 300, 400, 300), {}, {0, 236}},
        {"clamped at the right and top", Rect(1300, 950, 400, 100), {}, {1022, 820}},
        {"without a selection", std::nullopt, {5, 5}, {511, 130}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(imageToolbarOrigin(one, c.image, c.pointer), c.expected) << c.name;
    }
}

TEST(ImagePlacement, ToolbarScreenIsTheOneWithTheLargestShareOfTheImage) {
    // The second screen's visible frame starts at y = 100. An image at y = 120 would need its
    // toolbar at 56, so it goes above instead, at 120 + 200 + 4 = 324.
    const std::vector<ImageScreen> screens{{Rect(0, 0, 1000, 800), Rect(0, 0, 1000, 800)},
                                           {Rect(1000, 0, 1000, 800), Rect(1000, 100, 1000, 700)}};
    // Mostly on the second screen, whose visible frame leaves no room below: above the image, clamped
    // at that screen's left.
    EXPECT_EQ(imageToolbarOrigin(screens, Rect(900, 120, 400, 200), {}), (Point{1000, 324}));
    // An even split keeps the first screen.
    EXPECT_EQ(imageToolbarOrigin(screens, Rect(900, 300, 200, 200), {}), (Point{582, 236}));
    // Off every screen: the first.
    EXPECT_EQ(imageToolbarOrigin(screens, Rect(5000, 300, 200, 200), {}), (Point{582, 236}));
    // No selection: the screen under the pointer.
    EXPECT_EQ(imageToolbarOrigin(screens, std::nullopt, {1500, 400}), (Point{1291, 200}));
    EXPECT_FALSE(imageToolbarOrigin({}, std::nullopt, {}));
}

TEST(ImagePlacement, TextsOfTheToolbarAndTheImage) {
    EXPECT_EQ(imageToolbarHelpText(std::nullopt, true),
              "Drag an image to move it. Paste adds another image.");
    // A message takes the place of the usual help and is not added to it.
    EXPECT_EQ(imageToolbarHelpText(std::string("Copy an image, then paste again."), true),
              "Copy an image, then paste again.");
    EXPECT_EQ(imageToolbarHelpText(std::nullopt, false),
              "Drag an image to move it. Paste adds another image. Without a compositing manager images are "
              "shown opaque, whatever their opacity.");
    EXPECT_EQ(opacityPercent(0.05), 5);
    EXPECT_EQ(opacityPercent(0.125), 13);  // halves away from zero
    EXPECT_EQ(opacityPercent(1.0), 100);
    EXPECT_EQ(imageAccessibilityValue(0.5), "50% opacity");
    // In doubles 0.57 * 100 comes out just under 57, so plain truncation would say 56, while
    // rounding to the nearest would turn 0.999 into 100%. The spoken value has to avoid both.
    EXPECT_EQ(imageAccessibilityValue(0.57), "57% opacity");
    EXPECT_EQ(imageAccessibilityValue(0.999), "99% opacity");
}

}  // namespace
}  // namespace kalbex
