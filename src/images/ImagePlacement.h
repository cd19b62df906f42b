#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/Geometry.h"
#include "images/ImageOverlayWindowing.h"

namespace kalbex {

inline constexpr double imageFitFraction = 0.7;
inline constexpr double defaultImageOpacity = 0.5;
inline constexpr double minimumImageOpacity = 0.05;
inline constexpr Size imageToolbarSize{418, 60};
inline constexpr double imageToolbarGap = 4;
inline constexpr double imageToolbarLift = 100;  // above the bottom of the visible frame, unselected

inline constexpr const char* imageCouldNotBeOpenedMessage = "This image could not be opened.";
inline constexpr const char* copyAnImageMessage = "Copy an image, then paste again.";
inline constexpr const char* imageToolbarHelp = "Drag an image to move it. Paste adds another image.";
inline constexpr const char* imageOpaqueNote =
    " Without a compositing manager images are shown opaque, whatever their opacity.";
inline constexpr const char* imageAccessibilityLabel = "Image overlay. Drag to move; click to show controls.";
inline constexpr const char* imageAccessibilityIdentifier = "image.overlay";

// The screen a new image goes on: the first whose frame holds the pointer, else the first (primary).
std::optional<ImageScreen> screenForNewImage(const std::vector<ImageScreen>& screens,
                                             std::optional<Point> pointer);

// A new image's frame: fitted into 0.7 of the visible frame (never enlarged), centred in it, or at
// `origin` (the replaced image's) when given.
Rect newImageFrame(Size image, const Rect& visibleFrame, std::optional<Point> origin);

// Where the toolbar goes: under the selected image's frame (above it when there is no room below),
// or near the bottom of the screen under the pointer without one; always inside a visible frame.
std::optional<Point> imageToolbarOrigin(const std::vector<ImageScreen>& screens,
                                        std::optional<Rect> selectedFrame, Point pointer);

// The toolbar's help text.
std::string imageToolbarHelpText(const std::optional<std::string>& message, bool compositing);

// An opacity as a whole percentage (halves away from zero), as the toolbar shows it.
int opacityPercent(double opacity);

// The image's accessibility value, e.g. "50% opacity".
std::string imageAccessibilityValue(double alpha);

}  // namespace kalbex
