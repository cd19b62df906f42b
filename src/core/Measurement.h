#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/Geometry.h"
#include "core/Uuid.h"

namespace kalbex {

// One measured rectangle of a pass, in global points.
struct Selection {
    Uuid id = Uuid::random();
    Rect rect;
    bool pinned = false;

    friend bool operator==(const Selection&, const Selection&) = default;
};

// A guide line: horizontal at y = position, or vertical at x = position, on one display.
struct Guide {
    Uuid id = Uuid::random();
    bool horizontal = true;
    double position = 0;
    std::uint32_t displayID = 0;

    friend bool operator==(const Guide&, const Guide&) = default;
};

enum class Tool { distance, area, horizontalGuide, verticalGuide, crosshair, zoom, imageOverlay };

inline constexpr std::array<Tool, 7> allTools = {Tool::distance,      Tool::area,      Tool::horizontalGuide,
                                                 Tool::verticalGuide, Tool::crosshair, Tool::zoom,
                                                 Tool::imageOverlay};

std::string_view rawValue(Tool tool);
// Absent for any text that is not one of the raw values.
std::optional<Tool> toolFromRaw(std::string_view raw);

enum class PixelUnits { logical, backing };

inline constexpr std::array<PixelUnits, 2> allPixelUnits = {PixelUnits::logical, PixelUnits::backing};

std::string_view rawValue(PixelUnits units);
std::optional<PixelUnits> pixelUnitsFromRaw(std::string_view raw);

// Where a design-canvas mapping comes from.
enum class MeasurementSource { figma };

// A layer of the design tool whose true size is known.
struct CanvasReference {
    Rect bounds;
    Size designSize;
    double edgeTolerance = 0;

    friend bool operator==(const CanvasReference&, const CanvasReference&) = default;
};

// How global points map to the pixels of a design canvas shown on screen.
struct CanvasTransform {
    Rect bounds;
    double scale = 1;  // screen points per canvas pixel
    std::vector<Rect> excludedBounds;
    bool approximate = false;
    std::optional<MeasurementSource> source;
    std::optional<CanvasReference> reference;

    // Whether rect is a measurement on the canvas: a usable scale, inside bounds and clear of every
    // excluded area.
    bool appliesTo(const Rect& rect) const;

    friend bool operator==(const CanvasTransform&, const CanvasTransform&) = default;
};

// The coordinate a guide being placed is snapped to, if any.
struct GuideSnapLock {
    std::optional<double> target;

    struct Result {
        double position;
        bool newTarget;
    };
    // Holds the target while p stays within 10 points of it, otherwise re-snaps to the nearest
    // candidate within 6 points (the first of equally near ones).
    Result update(const std::vector<double>& candidates, double p);
    void reset() { target.reset(); }

    friend bool operator==(const GuideSnapLock&, const GuideSnapLock&) = default;
};

// The pointer gesture in progress.
namespace gesture {
struct Area {
    Point start;
    bool manual = false;
    friend bool operator==(const Area&, const Area&) = default;
};
struct Move {
    Uuid id;
    Point start;
    Rect original;
    friend bool operator==(const Move&, const Move&) = default;
};
struct Resize {
    Uuid id;
    Point anchor;
    Rect original;
    friend bool operator==(const Resize&, const Resize&) = default;
};
struct GuideDrag {
    Uuid id;
    double original = 0;
    bool isNew = false;
    friend bool operator==(const GuideDrag&, const GuideDrag&) = default;
};
}  // namespace gesture

using MeasurementGesture = std::variant<gesture::Area, gesture::Move, gesture::Resize, gesture::GuideDrag>;

}  // namespace kalbex
