/*
 * Works out where image windows and their toolbar go, and the texts for opacity and help. The
 * functions share no state and depend only on their arguments and the constants of the header.
 * Frames have y growing upward, so minY is the lower edge and "below" means a smaller y.
 */
#include "images/ImagePlacement.h"

#include <algorithm>
#include <cmath>

namespace kalbex {

namespace {

// Frames that only touch give a side of 0. Frames apart on both axes give two negative sides,
// whose product would pass for an area without the test.
double intersectionArea(const Rect& a, const Rect& b) {
    const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

std::optional<ImageScreen> screenForNewImage(const std::vector<ImageScreen>& screens,
                                             std::optional<Point> pointer) {
    if (pointer) {
        for (const ImageScreen& s : screens) {
            if (s.frame.contains(*pointer)) {
                return s;
            }
        }
    }
    if (screens.empty()) {
        return std::nullopt;
    }
    return screens.front();
}

Rect newImageFrame(Size image, const Rect& v, std::optional<Point> origin) {
    // The 1.0 keeps small images at their own size. A 2000 × 1000 image in a 1000 × 800 frame
    // gives min(1, 0.35, 0.56), so it becomes 700 × 350.
    const double s =
        std::min({1.0, imageFitFraction * v.width / image.width, imageFitFraction * v.height / image.height});
    const Size size{image.width * s, image.height * s};
    if (origin) {
        return {*origin, size};
    }
    return {v.midX() - size.width / 2, v.midY() - size.height / 2, size.width, size.height};
}

std::optional<Point> imageToolbarOrigin(const std::vector<ImageScreen>& screens,
                                        std::optional<Rect> selectedFrame, Point pointer) {
    if (screens.empty()) {
        return std::nullopt;
    }
    // Without a selection a 1 × 1 rectangle at the pointer lets the same area test find the
    // screen.
    const Rect reference = selectedFrame ? *selectedFrame : Rect(pointer.x, pointer.y, 1, 1);
    // Ties keep the earlier screen; a screen that misses the reference never beats the first.
    std::size_t best = 0;
    double bestArea = intersectionArea(screens[0].frame, reference);
    for (std::size_t i = 1; i < screens.size(); ++i) {
        const double area = intersectionArea(screens[i].frame, reference);
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    const Rect& v = screens[best].visibleFrame;
    const Size t = imageToolbarSize;
    double x = 0;
    double y = 0;
    if (selectedFrame) {
        const Rect& f = *selectedFrame;
        x = f.midX();
        y = f.minY() - imageToolbarGap - t.height;
        // With v starting at y 0 and an image whose lower edge is at 30, y is 30 - 4 - 60 = -34,
        // so the toolbar goes above the image.
        if (v.minY() > y) {
            y = f.maxY() + imageToolbarGap;
        }
    } else {
        x = v.midX();
        y = v.minY() + imageToolbarLift;
    }
    // The outer max wins, so on a frame smaller than the toolbar the left and lower edges stay
    // visible.
    return Point{std::max(v.minX(), std::min(v.maxX() - t.width, x - t.width / 2)),
                 std::max(v.minY(), std::min(v.maxY() - t.height, y))};
}

std::string imageToolbarHelpText(const std::optional<std::string>& message, bool compositing) {
    std::string text = message ? *message : std::string(imageToolbarHelp);
    if (!compositing) {
        text += imageOpaqueNote;
    }
    return text;
}

int opacityPercent(double opacity) {
    return static_cast<int>(std::lround(opacity * 100));
}

// Rounds down where opacityPercent rounds to nearest: 0.508 gives 50 here and 51 there.
std::string imageAccessibilityValue(double alpha) {
    // Truncated, but a value a hair under a whole percentage (0.57 × 100) counts as that percentage.
    return std::to_string(static_cast<int>(std::floor(alpha * 100 + 1e-6))) + "% opacity";
}

}  // namespace kalbex
