/*
 * Runs a measurement pass through a chain of callbacks: activate asks for the screen capture,
 * captureFinished asks for the canvas context, and contextFinished stores the captures, presents
 * the overlays and starts live capture. Each callback carries the generation its pass began with,
 * and since both activate and deactivate advance the counter, a late result no longer matches and
 * is dropped. A failure before the overlays are up goes through captureFailure; one from live
 * capture ends the pass through deactivate. Either way the user gets a message and the settings
 * open.
 */
#include "controller/PassLifecycle.h"

#include <algorithm>
#include <map>
#include <utility>

#include "controller/Observed.h"

namespace kalbex {

namespace {

// "<prefix>: <reason>." with the reason's own final full stop dropped.
std::string withReason(std::string_view prefix, std::string_view reason) {
    // Strips the whole run of trailing stops, spaces and line breaks, so "Timed out.\n" becomes
    // "Timed out" and the sentence ends in one full stop. A reason made only of these counts as
    // empty.
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ' || reason.back() == '\n')) {
        reason.remove_suffix(1);
    }
    if (reason.empty()) {
        reason = "the reason is unknown";
    }
    std::string text(prefix);
    text.append(": ").append(reason).append(".");
    return text;
}

}  // namespace

std::string PassLifecycle::captureMessage(std::string_view reason) {
    return withReason("Unable to capture the screen", reason);
}

std::string PassLifecycle::liveCaptureMessage(std::string_view reason) {
    return withReason("Live screen capture stopped", reason);
}

void PassLifecycle::setActivating(bool value) {
    assignObserved(activating_, value, signals_.activatingChanged);
}

void PassLifecycle::advanceGeneration() {
    ++generation_;
    signals_.generationChanged.emit();
}

void PassLifecycle::cancelCapture() {
    if (captureTask_) {
        captureTask_->cancel();
    }
}

void PassLifecycle::toggle() {
    // running() covers a pass that is still starting, so a second toggle during the capture calls
    // it off.
    if (running()) {
        deactivate();
    } else {
        activate();
    }
}

void PassLifecycle::activate() {
    if (activating_) {
        return;
    }
    DesktopEnvironment& desktop = *parts_.desktop;
    // Returns before the generation or activating_ changes, so the user can simply try again once
    // capture is allowed.
    if (!desktop.hasScreenCapturePermission()) {
        parts_.diagnostics("screen capture is not allowed on this desktop");
        parts_.session->setMessage(permissionMessage);
        desktop.requestScreenCapturePermission();
        parts_.openSettings();
        return;
    }
    // Must come before activateApplication() in contextFinished brings this program to the front;
    // deactivate returns to the remembered application.
    desktop.rememberFrontmostApplication();
    parts_.settingsPresenter->close();
    setActivating(true);
    advanceGeneration();
    // The callbacks keep this copy. In a first pass g is 1; deactivate moves the counter to 2, and
    // a result still carrying 1 is ignored.
    const std::int64_t g = generation_;
    TaskHandle task;
    // Stored before the capture starts: a capture that completes at once must find its own task.
    assignObserved(captureTask_, std::optional<TaskHandle>(task), signals_.captureTaskChanged);
    parts_.capture->capture(
        [owner = parts_.owner(), this, task, g](Result<std::vector<CapturedDisplay>> result) {
            if (auto alive = owner.lock()) {
                captureFinished(task, g, std::move(result));
            }
        });
}

void PassLifecycle::captureFinished(const TaskHandle& task, std::int64_t g,
                                    Result<std::vector<CapturedDisplay>> result) {
    if (!result.ok()) {
        if (g == generation_) {
            // A failure without details passes an empty reason, which withReason words as unknown.
            captureFailure(result.failure ? result.failure->reason : std::string());
        }
        return;
    }
    if (task.isCancelled() || g != generation_) {
        return;
    }
    std::vector<CapturedDisplay> displays = std::move(*result.value);
    // The callback holds its own copy of the displays, since the list is also an argument of this
    // call; being mutable, it can move that copy on to contextFinished.
    parts_.figma->context(
        displays, task.token(),
        [owner = parts_.owner(), this, task, g, displays](FigmaContextResult context) mutable {
            if (auto alive = owner.lock()) {
                contextFinished(task, g, std::move(displays), std::move(context));
            }
        });
}

void PassLifecycle::contextFinished(const TaskHandle& task, std::int64_t g,
                                    std::vector<CapturedDisplay> displays, FigmaContextResult context) {
    if (task.isCancelled() || g != generation_) {
        return;
    }
    MeasurementSession& session = *parts_.session;
    session.setCanvas(std::move(context.transform));
    session.setIntegrationStatus(std::move(context.status));
    // Observers of the session ran just now and may have ended the pass.
    if (task.isCancelled() || g != generation_) {
        return;
    }
    if (displays.empty()) {
        captureFailure("no display could be captured");
        return;
    }
    std::map<std::uint32_t, CapturedDisplay> byID;
    std::vector<DisplayGeometry> geometries;
    for (const CapturedDisplay& captured : displays) {
        // If two captures share a display id, the later one stays in the map, while geometries
        // keeps both.
        byID.insert_or_assign(captured.geometry.id, captured);
        geometries.push_back(captured.geometry);
    }
    // The captures are stored first because moved() below looks up the display and its image in
    // them.
    parts_.captures.set(std::move(byID));
    parts_.presentOverlays();
    // Set before activating_ is cleared, so running() stays true across the change. The cursor
    // rule and the results of a detection also depend on the session being active.
    session.setActive(true);
    setActivating(false);
    session.setMessage(std::nullopt);
    if (!parts_.preferences->values().onboardingComplete) {
        parts_.preferences->update([](PreferenceValues& v) { v.onboardingComplete = true; });
    }
    DesktopEnvironment& desktop = *parts_.desktop;
    desktop.activateApplication();
    parts_.palette.updateCursorVisibility();
    parts_.presentation->focusWindow(desktop.mouseLocation());
    // Measures where the pointer already rests, so a first measurement needs no movement.
    parts_.pointer.moved(desktop.mouseLocation());
    parts_.showPalette();
    const bool images = session.tool() == Tool::imageOverlay;
    // Image editing and interactive overlays exclude each other: with the image overlay tool the
    // first is on and the second off, with another tool the reverse.
    parts_.imageOverlay->setEditing(images);
    parts_.presentation->setInteractive(!images);
    startLiveCapture(std::move(geometries), g);
}

void PassLifecycle::startLiveCapture(std::vector<DisplayGeometry> geometries, std::int64_t g) {
    std::weak_ptr<void> owner = parts_.owner();
    parts_.liveCapture->start(
        std::move(geometries),
        [owner, this, g](CapturedDisplay frame) {
            if (auto alive = owner.lock()) {
                liveFrameArrived(frame, g);
            }
        },
        [owner, this, g](Failure failure) {
            if (auto alive = owner.lock()) {
                liveCaptureFailed(g, failure);
            }
        },
        [owner, this, g](std::optional<Failure> failure) {
            if (auto alive = owner.lock()) {
                liveCaptureStarted(g, failure);
            }
        });
}

void PassLifecycle::liveCaptureStarted(std::int64_t g, const std::optional<Failure>& failure) {
    // The callback also reports a successful start, with no failure, and then there is nothing to
    // do.
    if (failure && g == generation_) {
        endWithLiveCaptureMessage(failure->reason);
    }
}

// Its callers reach it before their pass presents anything, so it clears the starting state and
// the captures without a full deactivate.
void PassLifecycle::captureFailure(std::string_view reason) {
    parts_.diagnostics(withReason("screen capture failed", reason));
    setActivating(false);
    parts_.captures.set({});
    parts_.session->setMessage(captureMessage(reason));
    parts_.openSettings();
}

void PassLifecycle::endWithLiveCaptureMessage(std::string_view reason) {
    parts_.diagnostics(withReason("live screen capture stopped", reason));
    // Ending the pass advances the generation, so a further failure of the same live capture is
    // dropped and the message is set once. The settings open afterwards, because deactivate hands
    // the front back to the previous application.
    deactivate();
    parts_.session->setMessage(liveCaptureMessage(reason));
    parts_.openSettings();
}

void PassLifecycle::deactivate() {
    // Comes first, so that whatever the cancelling and stopping below still deliver already
    // belongs to an old generation.
    advanceGeneration();
    cancelCapture();
    parts_.pointer.cancelDetection();
    parts_.liveCapture->stop();
    setActivating(false);
    MeasurementSession& session = *parts_.session;
    session.setActive(false);
    parts_.imageOverlay->setEditing(false);
    OverlayPresenting& presentation = *parts_.presentation;
    presentation.hidePalette();
    presentation.hideTolerancePanel();
    parts_.pointer.resetGuideSnap();
    // Not setHovered(false), which would also refresh and decide the cursor's visibility while the
    // teardown is half done.
    parts_.palette.forgetHover();
    session.cancelGesture();
    session.setHover(std::nullopt);
    session.setPreviewGuide(std::nullopt);
    session.setSpaceHeld(false);
    parts_.captures.set({});
    parts_.zoom.reset();
    presentation.setInteractive(false);
    presentation.refresh();
    parts_.palette.showCursor();
    parts_.desktop->restorePreviousApplication();
}

void PassLifecycle::liveFrameArrived(const CapturedDisplay& captured, std::int64_t passGeneration) {
    MeasurementSession& session = *parts_.session;
    if (!session.active() || passGeneration != generation_) {
        return;
    }
    parts_.captures.replace(captured);
    // The zoom tool redraws for a frame of any display. Otherwise a redraw comes from moved()
    // below, when the frame shows the display under the cursor.
    if (session.tool() == Tool::zoom) {
        parts_.presentation->refresh();
    }
    if (captured.geometry.contains(session.cursor())) {
        // The cursor stands still but the pixels under it may have changed, so the same point is
        // measured again.
        parts_.pointer.moved(session.cursor());
    }
}

void PassLifecycle::liveCaptureFailed(std::int64_t passGeneration, const Failure& failure) {
    if (passGeneration == generation_) {
        endWithLiveCaptureMessage(failure.reason);
    }
}

void PassLifecycle::displaysChanged() {
    MeasurementSession& session = *parts_.session;
    const std::vector<DisplayGeometry> current = parts_.displays->displays();
    auto present = [&current](std::uint32_t id) {
        return std::any_of(current.begin(), current.end(),
                           [id](const DisplayGeometry& d) { return d.id == id; });
    };
    std::vector<Guide> guides = session.guides();
    std::erase_if(guides, [&](const Guide& g) { return !present(g.displayID); });
    session.setGuides(std::move(guides));

    std::vector<Selection> selections = session.selections();
    // Selections are matched by area, not by display id: one stays only if it lies within a single
    // current frame. If a display shrinks from 2560 to 1920 wide, a selection from x 1800 to 2000
    // on it goes, though the display remains.
    std::erase_if(selections, [&](const Selection& s) {
        return std::none_of(current.begin(), current.end(),
                            [&s](const DisplayGeometry& d) { return d.frame.contains(s.rect); });
    });
    session.setSelections(std::move(selections));

    if (session.active()) {
        deactivate();
        activate();
    } else {
        parts_.presentOverlays();
    }
}

}  // namespace kalbex
