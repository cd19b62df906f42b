#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/DisplayGeometry.h"
#include "core/Geometry.h"
#include "core/Measurement.h"
#include "core/PixelBuffer.h"
#include "overlay/DimensionLabel.h"
#include "overlay/OverlayQueries.h"
#include "overlay/SelectionLabelLayout.h"
#include "overlay/ZoomLensGeometry.h"
#include "preferences/PreferenceValues.h"
#include "session/MeasurementSession.h"
#include "session/ZoomSession.h"

namespace kalbex {

enum class Compositing { sourceOver, copy };

// What an overlay paints, in view coordinates (display-local points, y up). Strokes are centred on
// the given coordinates.
namespace draw {
struct FillRect {
    Rect rect;
    SrgbColor color;
    Compositing operation = Compositing::sourceOver;
    friend bool operator==(const FillRect&, const FillRect&) = default;
};
struct StrokeRect {
    Rect rect;
    SrgbColor color;
    double width = 1;
    double cornerRadius = 0;
    friend bool operator==(const StrokeRect&, const StrokeRect&) = default;
};
// A resize handle: filled with the window background, outlined in `color`.
struct Handle {
    Rect rect;
    SrgbColor color;
    double width = 1;
    friend bool operator==(const Handle&, const Handle&) = default;
};
// One path of straight segments stroked together.
struct StrokeLines {
    std::vector<LineSegment> segments;
    SrgbColor color;
    double width = 1;
    friend bool operator==(const StrokeLines&, const StrokeLines&) = default;
};
}  // namespace draw

using DrawPrimitive = std::variant<draw::FillRect, draw::StrokeRect, draw::Handle, draw::StrokeLines>;

// One floating dimension label of the pass, with its final frame.
struct LabelRequest {
    std::string text;
    LabelKind kind = LabelKind::horizontal;
    bool forRectangle = false;
    bool dark = false;
    std::optional<MeasurementSource> source;
    bool approximate = false;
    bool hasSourceIcon = false;
    Size size;
    Rect frame;
};

struct OverlayDrawing {
    std::vector<DrawPrimitive> primitives;  // in painting order
    std::vector<LabelRequest> labels;       // labels 0..n-1 are shown, the rest of the pool hidden
    std::vector<Rect> protectedRects;       // areas point labels keep clear of
    std::vector<SelectionLabelLayout::Item> selectionLabelRequests;
    // With the zoom tool the view asks the controller to update its lens; otherwise it hides it.
    bool updateZoomLens = false;

    void clear();
};

struct OverlayDrawingInput {
    const MeasurementSession& session;
    const PreferenceValues& preferences;
    const ZoomSession& zoom;
    const DisplayGeometry& display;
    const PixelBuffer* capture = nullptr;  // this display's capture, if any
    const OverlayControllerQueries& controller;
    const TextMeasuring& text;
    bool darkAppearance = false;       // the view's appearance, used when the capture cannot decide
    bool sourceIconAvailable = false;  // the design tool's icon exists for the label badge
};

// One drawing pass of the overlay of `in.display`. Fills `out` anew, keeping its storage.
void drawOverlay(const OverlayDrawingInput& in, OverlayDrawing& out);
OverlayDrawing drawOverlay(const OverlayDrawingInput& in);

// The areas a primitive's paint can touch, in view coordinates: its rectangle, or a box around each
// segment, grown by half the stroke width. Appended to `out`; a view repaints these when it changes.
void appendPaintedBounds(const DrawPrimitive& primitive, std::vector<Rect>& out);

// Whether a label sampled at `point` (global) gets the dark style: a bright captured background
// does; without a usable capture, or with auto-contrast off, the appearance decides.
bool darkLabelStyle(const DisplayGeometry& display, const PixelBuffer* capture, bool autoContrast,
                    bool darkAppearance, Point point);

}  // namespace kalbex
