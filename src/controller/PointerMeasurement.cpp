/*
 * Turns pointer positions into measurements: moved and pressed scan for edges around the cursor,
 * areaFinished fits a drawn area to its content, and snappedGuidePosition pulls a guide to nearby
 * targets. Scans for a move or an area go through startDetection, which keeps one current task and
 * cancels the one before it. Their results are converted from pixels to the display's coordinates,
 * fitted to the canvas reference if there is one, and stored in the session. The guide lock and
 * its context live across calls and are reset together.
 */
#include "controller/PointerMeasurement.h"

#include <utility>
#include <variant>
#include <vector>

#include "controller/Observed.h"
#include "core/ContentBounds.h"
#include "core/EdgeScan.h"
#include "core/MeasuredValue.h"
#include "core/Snapping.h"

namespace kalbex {

// The handle stays stored. Cancelling also stops a finished scan from being applied, since the
// completion callback checks the same task.
void PointerMeasurement::cancelDetection() {
    if (detectionTask_) {
        detectionTask_->cancel();
    }
}

void PointerMeasurement::startDetection(std::function<DetectionResult(std::stop_token)> work,
                                        std::function<void(DetectionResult)> apply) {
    cancelDetection();
    TaskHandle task;
    // Stored before the work is handed over, so the task can already be cancelled through
    // detectionTask_ when run() is called.
    assignObserved(detectionTask_, std::optional<TaskHandle>(task), signals_.detectionTaskChanged);
    parts_.detection->run(std::move(work), task.token(),
                          [owner = parts_.owner(), this, task, apply = std::move(apply)](DetectionResult r) {
                              auto alive = owner.lock();
                              // The owner may be gone, a newer detection may have replaced this
                              // one, or the pass may have ended; in each case the result is
                              // dropped.
                              if (!alive || task.isCancelled() || !parts_.session->active()) {
                                  return;
                              }
                              apply(r);
                          });
}

Rect PointerMeasurement::adjustedToCanvas(const Rect& r, Point p) const {
    const auto& canvas = parts_.session->canvas();
    if (!canvas || !canvas->reference) {
        return r;
    }
    // Width and height are fitted apart, each as a flat span through p, so one can snap while the
    // other stays. For r (10, 20, 100, 50) and p (40, 30) the spans are (10, 30, 100, 0) and (40,
    // 20, 0, 50); unsnapped, they combine to r again.
    Rect horizontal(r.minX(), p.y, r.width, 0);
    if (canvas->appliesTo(horizontal)) {
        horizontal = snapToReference(*canvas->reference, p, false, horizontal);
    }
    Rect vertical(p.x, r.minY(), 0, r.height);
    if (canvas->appliesTo(vertical)) {
        vertical = snapToReference(*canvas->reference, p, false, vertical);
    }
    return {horizontal.minX(), vertical.minY(), horizontal.width, vertical.height};
}

void PointerMeasurement::moved(Point point) {
    if (parts_.paletteHovered()) {
        return;
    }
    auto display = parts_.captures.displayAt(point);
    if (!display) {
        return;
    }
    MeasurementSession& session = *parts_.session;
    const Point previous = session.cursor();
    const Point cursor = display->snapToPixelGrid(point);
    session.setCursor(cursor);
    parts_.zoom.pointerAt(*display, cursor);
    const CapturedDisplay* captured = parts_.captures.find(display->id);
    if (session.tool() == Tool::distance && captured) {
        cancelDetection();
        // On the same display the old hover stays until the new scan replaces it, which avoids a
        // gap between moves. After a change of display it would lie on the wrong one, so it goes
        // at once.
        if (!display->contains(previous)) {
            session.setHover(std::nullopt);
        }
        const Point pixel = display->pointToPixel(cursor);
        const double t = parts_.preferences->values().tolerance;
        const double s = display->backingScale();
        // The work keeps its own reference to the image; live frames may replace the capture meanwhile.
        PixelBuffer image = captured->image;
        startDetection(
            [image, pixel, t, s](std::stop_token stop) -> DetectionResult {
                return scanEdges(image, pixel.x, pixel.y, t, s, stop);
            },
            [this, geometry = *display, cursor](DetectionResult r) {
                if (!r) {
                    return;
                }
                // Uses the geometry and cursor captured with the scan, not the session's present
                // ones, so the rectangle fits the point it was measured from.
                parts_.session->setHover(adjustedToCanvas(geometry.rectFromPixels(*r), cursor));
                parts_.presentation->refresh();
            });
    } else {
        session.setHover(std::nullopt);
    }
    // Shows the new cursor position at once; a scan that finds something refreshes again when its
    // rectangle is ready.
    parts_.presentation->refresh();
}

void PointerMeasurement::pressed(Point point) {
    MeasurementSession& session = *parts_.session;
    if (session.tool() != Tool::distance) {
        return;
    }
    auto display = parts_.captures.displayAt(point);
    if (!display) {
        return;
    }
    const CapturedDisplay* captured = parts_.captures.find(display->id);
    if (!captured) {
        return;
    }
    // A press scans directly instead of through startDetection, so the hover is up to date when
    // this method returns. The pending detection is cancelled first, or its late result could
    // overwrite that hover.
    cancelDetection();
    const Point cursor = display->snapToPixelGrid(point);
    session.setCursor(cursor);
    const Point pixel = display->pointToPixel(cursor);
    const Rect r = scanEdges(captured->image, pixel.x, pixel.y, parts_.preferences->values().tolerance,
                             display->backingScale());
    session.setHover(adjustedToCanvas(display->rectFromPixels(r), cursor));
}

void PointerMeasurement::areaFinished(const DisplayGeometry& display, bool manual, const Rect& rect) {
    const CapturedDisplay* captured = parts_.captures.find(display.id);
    // A manual area, or one on a display without a capture, is kept exactly as drawn, with no
    // fitting to content or canvas.
    if (manual || !captured) {
        parts_.session->addSelection(rect, false);
        parts_.presentation->refresh();
        return;
    }
    const Rect pixels = display.rectToPixels(rect);
    const double t = parts_.preferences->values().tolerance;
    PixelBuffer image = captured->image;
    startDetection(
        [image, pixels, t](std::stop_token stop) -> DetectionResult {
            return contentBounds(image, pixels, t, stop);
        },
        [this, display, rect](DetectionResult r) {
            // With no content bounds the drawn rectangle is used. The canvas spans run through the
            // centre, as an area has no single measuring point.
            const Rect found = r ? display.rectFromPixels(*r) : rect;
            parts_.session->addSelection(adjustedToCanvas(found, found.center()), false);
            parts_.presentation->refresh();
        });
}

double PointerMeasurement::snappedGuidePosition(bool horizontal, const DisplayGeometry& display, bool bypass,
                                                Point point) {
    const MeasurementSession& session = *parts_.session;
    const double c = horizontal ? point.y : point.x;
    std::optional<Uuid> dragged;
    if (const auto& gesture = session.gesture()) {
        if (const auto* drag = std::get_if<gesture::GuideDrag>(&*gesture)) {
            dragged = drag->id;
        }
    }
    const Tool tool = session.tool();
    // Snapping applies to a guide being dragged, whatever the tool, or to a guide tool; otherwise
    // the coordinate is returned as it came.
    if (!dragged && tool != Tool::horizontalGuide && tool != Tool::verticalGuide) {
        return c;
    }
    if (bypass) {
        // Dropping the lock here means that snapping starts afresh once the bypass ends.
        resetGuideSnap();
        return c;
    }
    const GuideSnapContext context{display.id, horizontal};
    // A lock holds only for one display and direction: a target at y 300 means nothing as an x
    // position, so a change of either clears it.
    if (guideSnapContext_ != context) {
        resetGuideSnap();
        assignObserved(guideSnapContext_, std::optional<GuideSnapContext>(context),
                       signals_.guideSnapContextChanged);
    }
    std::vector<double> candidates =
        guideSnapTargets(horizontal, display, session.selections(), session.guides(), dragged);
    if (const CapturedDisplay* captured = parts_.captures.find(display.id)) {
        const PixelBuffer& image = captured->image;
        std::vector<double> lines =
            guideLineCandidates(image.width(), image.height(), image.bytes(), image.blueFirst(), horizontal,
                                display, point.x, point.y, parts_.preferences->values().tolerance);
        candidates.insert(candidates.end(), lines.begin(), lines.end());
    }
    // The update works on a copy, so that the stored lock changes only through assignObserved.
    GuideSnapLock next = guideSnap_;
    const GuideSnapLock::Result result = next.update(candidates, c);
    assignObserved(guideSnap_, next, signals_.guideSnapChanged);
    // Feedback is given on reaching a new target, not on each move while the guide is held there.
    if (result.newTarget) {
        parts_.alignmentFeedback->performAlignment();
    }
    return result.position;
}

void PointerMeasurement::resetGuideSnap() {
    assignObserved(guideSnap_, GuideSnapLock{}, signals_.guideSnapChanged);
    assignObserved(guideSnapContext_, std::optional<GuideSnapContext>(), signals_.guideSnapContextChanged);
}

void PointerMeasurement::movePointer(int dx, int dy) {
    const Point cursor = parts_.session->cursor();
    auto display = parts_.captures.displayAt(cursor);
    if (!display) {
        return;
    }
    // Steps are counted in pixels: with a scale of 2, a dx of 1 takes x from 100 to 100.5 before
    // snapping.
    const Point p =
        display->snapToPixelGrid({cursor.x + dx / display->scaleX(), cursor.y + dy / display->scaleY()});
    parts_.cursor->moveTo(p);
    // Measures at the new place directly, without relying on the moved system pointer to send an
    // event.
    moved(p);
}

}  // namespace kalbex
