#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "controller/CapturedDisplays.h"
#include "controller/Owner.h"
#include "controller/Presenting.h"
#include "controller/TaskHandle.h"
#include "controller/ZoomLensControl.h"
#include "core/DisplayGeometry.h"
#include "core/Geometry.h"
#include "core/Measurement.h"
#include "core/Signal.h"
#include "platform/Services.h"
#include "preferences/Preferences.h"
#include "session/MeasurementSession.h"

namespace kalbex {

// The display and orientation a guide snap lock belongs to.
struct GuideSnapContext {
    std::uint32_t displayID = 0;
    bool horizontal = true;
    friend bool operator==(const GuideSnapContext&, const GuideSnapContext&) = default;
};

// What the pointer measures during a pass: the distance tool's edges found in the background as it
// moves, areas shrunk to their content, and guides snapped to edges, selections and other guides.
// Detection results hold its owner weakly and apply only while their task stands and the pass is
// active. Main thread only.
class PointerMeasurement {
  public:
    struct Parts {
        Owner owner;
        std::shared_ptr<MeasurementSession> session;
        std::shared_ptr<Preferences> preferences;
        std::shared_ptr<OverlayPresenting> presentation;
        std::shared_ptr<DetectionRunning> detection;
        std::shared_ptr<AlignmentFeedbackProviding> alignmentFeedback;
        std::shared_ptr<CursorMoving> cursor;
        const CapturedDisplays& captures;
        ZoomLensControl& zoom;
        // Over the palette the pointer measures nothing.
        std::function<bool()> paletteHovered;
    };
    struct Signals {
        const Signal<>& detectionTaskChanged;
        const Signal<>& guideSnapChanged;
        const Signal<>& guideSnapContextChanged;
    };

    PointerMeasurement(Parts parts, Signals signals) : parts_(std::move(parts)), signals_(signals) {}

    const std::optional<TaskHandle>& detectionTask() const { return detectionTask_; }
    const GuideSnapLock& guideSnap() const { return guideSnap_; }
    const std::optional<GuideSnapContext>& guideSnapContext() const { return guideSnapContext_; }

    // Tracks the pointer on the pixel grid; with the distance tool over a capture, measures there in
    // the background.
    void moved(Point point);
    // The distance tool measures at a press at once.
    void pressed(Point point);
    // A manual area is added as drawn; another is shrunk to its content in the background first.
    void areaFinished(const DisplayGeometry& display, bool manual, const Rect& rect);
    // Where a guide at `point` goes: snapped while one is placed or dragged, unless `bypass`. A new
    // snap target gives one alignment pulse.
    double snappedGuidePosition(bool horizontal, const DisplayGeometry& display, bool bypass, Point point);
    void resetGuideSnap();
    // Moves the system pointer by whole backing pixels of its display and measures there.
    void movePointer(int dx, int dy);
    void cancelDetection();

  private:
    // Starts `work` as the new detection task, the previous one cancelled.
    void startDetection(std::function<DetectionResult(std::stop_token)> work,
                        std::function<void(DetectionResult)> apply);
    // Edges measured across a design tool's canvas snap to its reference layer.
    Rect adjustedToCanvas(const Rect& r, Point p) const;

    Parts parts_;
    Signals signals_;
    std::optional<TaskHandle> detectionTask_;
    GuideSnapLock guideSnap_;
    std::optional<GuideSnapContext> guideSnapContext_;
};

}  // namespace kalbex
