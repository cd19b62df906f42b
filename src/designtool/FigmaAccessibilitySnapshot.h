#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Geometry.h"
#include "core/Measurement.h"
#include "designtool/AccessibilityElement.h"
#include "designtool/MonotonicClock.h"

namespace kalbex {

// What the design tool's accessibility tree tells about its canvas. Rectangles are in accessibility
// coordinates: global points, origin at the top-left of the primary display, y down.
struct FigmaAccessibilitySnapshot {
    std::optional<double> zoom;            // 1.0 for '100%'
    std::optional<double> interfaceScale;  // 1.25 for '125%'
    std::optional<Rect> canvasBounds;
    std::optional<Size> selectedSize;  // design units of the single selected layer
    std::vector<Rect> excludedBounds;  // the tool's own toolbars, fields, dialogs, menus

    // Reads the application's tree within 0.25 s and 2000 elements. Never fails: whatever cannot be
    // read stays absent, and the canvas bounds are dropped unless the whole walk saw a stable window.
    // Blocking; never call it on the main thread.
    static FigmaAccessibilitySnapshot read(Accessibility& accessibility, const MonotonicClock& clock,
                                           int processID);

    // The canvas in global points (y up) with scale zoom × interface scale; absent when a value is
    // missing or unusable.
    std::optional<CanvasTransform> canvasTransform(double primaryScreenHeight) const;

    // '≈100% zoom · 125% interface', or 'unavailable: ' and the missing values.
    std::string statusSummary() const;

    friend bool operator==(const FigmaAccessibilitySnapshot&, const FigmaAccessibilitySnapshot&) = default;
};

// A decimal number in the C locale that takes up the whole text; no leading white space.
std::optional<double> parseDecimal(std::string_view text);

// The number before the first percent sign ('%', '％' or '٪'), trimmed, with ',' read as '.', as a
// factor: '33,3 %' gives 0.333. Absent unless positive and finite.
std::optional<double> parsePercentage(std::string_view text);

}  // namespace kalbex
