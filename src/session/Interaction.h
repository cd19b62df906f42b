#pragma once

#include <optional>

#include "core/DisplayGeometry.h"
#include "core/Geometry.h"
#include "core/Measurement.h"
#include "session/MeasurementSession.h"

namespace kalbex {

// Pointer gestures on an overlay. Points are global and already snapped to the pixel grid of the
// display whose overlay received the event.

// A rectangle is grabbed when the point lies in it grown by this on every side.
inline constexpr double selectionGrabMargin = 5;
// A guide is grabbed when the point is nearer than this.
inline constexpr double guideGrabDistance = 5;
// A corner is grabbed for resizing when the point is nearer than this (straight-line distance).
inline constexpr double cornerGrabRadius = 9;

// The topmost selection under p (grab margin included), on any display.
std::optional<Selection> selectionAt(const MeasurementSession& session, Point p);

// The topmost guide of the display near p; the guide tools only see their own orientation.
std::optional<Guide> guideAt(const MeasurementSession& session, Point p, const DisplayGeometry& display);

// manual: the user asks for a rectangle kept as drawn (Ctrl held, or the secondary button); it
// also bypasses grabbing. guidePosition: where a guide tool places a new guide.
void pointerDown(MeasurementSession& session, const DisplayGeometry& display, bool manual, Point p,
                 double guidePosition);

// noSnap: Ctrl held; constrain: Shift held (square area, aspect-kept resize). guidePosition:
// where the dragged guide goes.
void pointerDragged(MeasurementSession& session, const DisplayGeometry& display, bool noSnap, bool constrain,
                    Point p, double guidePosition);

struct ReleasedArea {
    Rect rect;
    bool manual = false;

    friend bool operator==(const ReleasedArea&, const ReleasedArea&) = default;
};

// Ends the gesture. Answers the drawn rectangle for an area gesture (possibly without area; the
// caller decides what to keep), absent for any other.
std::optional<ReleasedArea> pointerUp(MeasurementSession& session, bool manual);

}  // namespace kalbex
