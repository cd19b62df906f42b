#include "controller/AppController.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <type_traits>
#include <utility>

#include "core/ContentBounds.h"
#include "core/Diagnostics.h"
#include "core/EdgeScan.h"
#include "core/Keys.h"
#include "core/MeasuredValue.h"
#include "core/Snapping.h"

namespace kalbex {

namespace {

std::optional<Tool> toolOf(Action action) {
    switch (action) {
        case Action::imageOverlay:
            return Tool::imageOverlay;
        case Action::zoom:
            return Tool::zoom;
        case Action::distance:
            return Tool::distance;
        case Action::area:
            return Tool::area;
        case Action::horizontalGuide:
            return Tool::horizontalGuide;
        case Action::verticalGuide:
            return Tool::verticalGuide;
        case Action::crosshair:
            return Tool::crosshair;
        default:
            return std::nullopt;
    }
}

// The seven actions that choose a tool.
bool isToolAction(Action action) {
    return toolOf(action).has_value();
}

// Frames of a live pass hold fresh bytes, so comparing whole images would only cost time: the same
// displays with the same geometry and the very same shared bytes count as equal.
bool sameCaptures(const std::map<std::uint32_t, CapturedDisplay>& a,
                  const std::map<std::uint32_t, CapturedDisplay>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.first == y.first && x.second.geometry == y.second.geometry &&
               x.second.image.sharedBytes() == y.second.image.sharedBytes() &&
               x.second.image.width() == y.second.image.width() &&
               x.second.image.height() == y.second.image.height() &&
               x.second.image.blueFirst() == y.second.image.blueFirst();
    });
}

}  // namespace

std::shared_ptr<AppController> AppController::create(AppControllerParts parts) {
    auto controller = std::make_shared<AppController>(Token{}, std::move(parts));
    controller->start();
    return controller;
}

AppController::AppController(Token, AppControllerParts parts)
    : imageOverlay_(std::move(parts.imageOverlay)),
      session_(std::move(parts.session)),
      preferences_(std::move(parts.preferences)),
      presentation_(std::move(parts.presentation)),
      desktop_(std::move(parts.desktop)),
      detection_(std::move(parts.detection)),
      alignmentFeedback_(std::move(parts.alignmentFeedback)),
      liveCapture_(std::move(parts.liveCapture)),
      capture_(std::move(parts.capture)),
      displays_(std::move(parts.displays)),
      clipboard_(std::move(parts.clipboard)),
      cursor_(std::move(parts.cursor)),
      figma_(std::move(parts.figma)),
      shortcut_(std::move(parts.shortcut)),
      settingsPresenter_(std::move(parts.settingsPresenter)),
      diagnostics_(parts.diagnostics ? std::move(parts.diagnostics)
                                     : [](const std::string& line) { diagnose(line); }),
      notify_(std::move(parts.notify)),
      schedule_(std::move(parts.schedule)),
      overlayInput_(*this, presentation_) {
    if (!imageOverlay_ || !session_ || !preferences_ || !presentation_ || !desktop_ || !detection_ ||
        !alignmentFeedback_ || !liveCapture_ || !capture_ || !displays_ || !clipboard_ || !cursor_ ||
        !figma_ || !shortcut_ || !settingsPresenter_) {
        diagnoseAndAbort("AppController built with a missing part");
    }
}

void AppController::start() {
    std::weak_ptr<AppController> weak = weak_from_this();
    preferences_->setOnChange([weak] {
        if (auto self = weak.lock()) {
            self->preferencesChanged();
        }
    });
    displays_->onConfigurationChanged([weak] {
        if (auto self = weak.lock()) {
            self->screenParametersChanged();
        }
    });
    observer_.emplace(displays_);
    observerChanged.emit();
    storeProblemConnection_ = preferences_->storeProblemChanged().connect([weak] {
        if (auto self = weak.lock()) {
            self->reportStoreProblem();
        }
    });
    reportStoreProblem();
    registerShortcut();
}

void AppController::reportStoreProblem() {
    mainThread_.check("AppController::reportStoreProblem");
    // The preferences tell each cause once; so does this.
    if (const auto& problem = preferences_->storeProblem()) {
        diagnostics_(*problem);
        session_->setMessage(*problem);
    }
}

AppController::~AppController() {
    // The callbacks hold the controller weakly already; this only stops them being called for nothing.
    preferences_->setOnChange({});
    if (storeProblemConnection_) {
        preferences_->storeProblemChanged().disconnect(*storeProblemConnection_);
    }
    if (captureTask_) {
        captureTask_->cancel();
    }
    if (detectionTask_) {
        detectionTask_->cancel();
    }
}

void AppController::setSettingsSection(std::string section) {
    mainThread_.check("AppController::setSettingsSection");
    assign(settingsSection_, std::move(section), settingsSectionChanged);
}

void AppController::setCaptures(std::map<std::uint32_t, CapturedDisplay> value) {
    if (sameCaptures(captures_, value)) {
        return;
    }
    captures_ = std::move(value);
    capturesChanged.emit();
}

void AppController::advanceGeneration() {
    ++generation_;
    generationChanged.emit();
}

// ---- Activation and capture lifecycle ----

void AppController::toggleActivation() {
    mainThread_.check("AppController::toggleActivation");
    if (session_->active() || activating_) {
        deactivate();
    } else {
        activate();
    }
}

void AppController::activate() {
    mainThread_.check("AppController::activate");
    if (activating_) {
        return;
    }
    if (!desktop_->hasScreenCapturePermission()) {
        diagnostics_("screen capture is not allowed on this desktop");
        session_->setMessage(permissionMessage);
        desktop_->requestScreenCapturePermission();
        openSettings();
        return;
    }
    desktop_->rememberFrontmostApplication();
    settingsPresenter_->close();
    setActivating(true);
    advanceGeneration();
    const std::int64_t g = generation_;
    TaskHandle task;
    // Stored before the capture starts: a capture that completes at once must find its own task.
    setCaptureTask(task);
    std::weak_ptr<AppController> weak = weak_from_this();
    capture_->capture([weak, task, g](Result<std::vector<CapturedDisplay>> result) {
        if (auto self = weak.lock()) {
            self->captureFinished(task, g, std::move(result));
        }
    });
}

void AppController::captureFinished(const TaskHandle& task, std::int64_t g,
                                    Result<std::vector<CapturedDisplay>> result) {
    if (!result.ok()) {
        if (g == generation_) {
            captureFailure(result.failure ? result.failure->reason : std::string());
        }
        return;
    }
    if (task.isCancelled() || g != generation_) {
        return;
    }
    std::vector<CapturedDisplay> displays = std::move(*result.value);
    std::weak_ptr<AppController> weak = weak_from_this();
    figma_->context(displays, task.token(), [weak, task, g, displays](FigmaContextResult context) mutable {
        if (auto self = weak.lock()) {
            self->contextFinished(task, g, std::move(displays), std::move(context));
        }
    });
}

void AppController::contextFinished(const TaskHandle& task, std::int64_t g,
                                    std::vector<CapturedDisplay> displays, FigmaContextResult context) {
    if (task.isCancelled() || g != generation_) {
        return;
    }
    session_->setCanvas(std::move(context.transform));
    session_->setIntegrationStatus(std::move(context.status));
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
        byID.insert_or_assign(captured.geometry.id, captured);
        geometries.push_back(captured.geometry);
    }
    setCaptures(std::move(byID));
    presentOverlays();
    session_->setActive(true);
    setActivating(false);
    session_->setMessage(std::nullopt);
    if (!preferences_->values().onboardingComplete) {
        preferences_->update([](PreferenceValues& v) { v.onboardingComplete = true; });
    }
    desktop_->activateApplication();
    updateCursorVisibility();
    presentation_->focusWindow(desktop_->mouseLocation());
    pointerMoved(desktop_->mouseLocation());
    presentation_->showPalette(*this);
    const bool images = session_->tool() == Tool::imageOverlay;
    imageOverlay_->setEditing(images);
    presentation_->setInteractive(!images);

    std::weak_ptr<AppController> weak = weak_from_this();
    liveCapture_->start(
        std::move(geometries),
        [weak, g](CapturedDisplay frame) {
            if (auto self = weak.lock()) {
                self->liveFrameArrived(frame, g);
            }
        },
        [weak, g](Failure failure) {
            if (auto self = weak.lock()) {
                self->liveCaptureFailed(g, failure);
            }
        },
        [weak, g](std::optional<Failure> failure) {
            if (auto self = weak.lock()) {
                self->liveCaptureStarted(g, failure);
            }
        });
}

void AppController::liveCaptureStarted(std::int64_t g, const std::optional<Failure>& failure) {
    if (failure && g == generation_) {
        endPassWithLiveCaptureMessage(failure->reason);
    }
}

namespace {

// "<prefix>: <reason>." with the reason's own final full stop dropped.
std::string withReason(std::string_view prefix, std::string_view reason) {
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

std::string AppController::captureMessage(std::string_view reason) {
    return withReason("Unable to capture the screen", reason);
}

std::string AppController::liveCaptureMessage(std::string_view reason) {
    return withReason("Live screen capture stopped", reason);
}

void AppController::captureFailure(std::string_view reason) {
    diagnostics_(withReason("screen capture failed", reason));
    setActivating(false);
    setCaptures({});
    session_->setMessage(captureMessage(reason));
    openSettings();
}

void AppController::endPassWithLiveCaptureMessage(std::string_view reason) {
    diagnostics_(withReason("live screen capture stopped", reason));
    deactivate();
    session_->setMessage(liveCaptureMessage(reason));
    openSettings();
}

void AppController::deactivate() {
    mainThread_.check("AppController::deactivate");
    advanceGeneration();
    if (captureTask_) {
        captureTask_->cancel();
    }
    cancelDetection();
    liveCapture_->stop();
    setActivating(false);
    session_->setActive(false);
    imageOverlay_->setEditing(false);
    presentation_->hidePalette();
    presentation_->hideTolerancePanel();
    resetGuideSnap();
    assign(paletteHovered_, false, paletteHoveredChanged);
    session_->cancelGesture();
    session_->setHover(std::nullopt);
    session_->setPreviewGuide(std::nullopt);
    session_->setSpaceHeld(false);
    setCaptures({});
    resetZoom(zoom_, zoomImages_);
    presentation_->setInteractive(false);
    presentation_->refresh();
    if (cursorHidden_) {
        desktop_->setCursorHidden(false);
        setCursorHidden(false);
    }
    desktop_->restorePreviousApplication();
}

void AppController::openSettings() {
    mainThread_.check("AppController::openSettings");
    setSettingsSection(generalSection);
    if (session_->active() || activating_) {
        deactivate();
    }
    // The other program may have let go of the shortcut meanwhile.
    if (!registeredBinding_) {
        registerShortcut();
    }
    settingsPresenter_->show(*this);
}

void AppController::presentOverlays() {
    mainThread_.check("AppController::presentOverlays");
    std::vector<DisplayGeometry> list = displays_->displays();
    for (DisplayGeometry& display : list) {
        if (auto it = captures_.find(display.id); it != captures_.end()) {
            display = it->second.geometry;
        }
    }
    overlayInput_.reset();
    presentation_->present(list, *this);
}

void AppController::updateCursorVisibility() {
    mainThread_.check("AppController::updateCursorVisibility");
    const Tool tool = session_->tool();
    const bool hide =
        session_->active() && tool != Tool::zoom && tool != Tool::imageOverlay && !paletteHovered_;
    if (hide != cursorHidden_) {
        desktop_->setCursorHidden(hide);
        setCursorHidden(hide);
    }
}

std::optional<DisplayGeometry> AppController::displayAt(Point point) const {
    mainThread_.check("AppController::displayAt");
    for (const auto& [id, captured] : captures_) {
        if (captured.geometry.contains(point)) {
            return captured.geometry;
        }
    }
    for (const DisplayGeometry& display : displays_->displays()) {
        if (display.contains(point)) {
            return display;
        }
    }
    return std::nullopt;
}

std::optional<PixelBuffer> AppController::capturedImage(std::uint32_t displayID) const {
    mainThread_.check("AppController::capturedImage");
    if (auto it = captures_.find(displayID); it != captures_.end()) {
        return it->second.image;
    }
    return std::nullopt;
}

void AppController::liveFrameArrived(const CapturedDisplay& captured, std::int64_t passGeneration) {
    mainThread_.check("AppController::liveFrameArrived");
    if (!session_->active() || passGeneration != generation_) {
        return;
    }
    auto next = captures_;
    next.insert_or_assign(captured.geometry.id, captured);
    setCaptures(std::move(next));
    if (session_->tool() == Tool::zoom) {
        presentation_->refresh();
    }
    if (captured.geometry.contains(session_->cursor())) {
        pointerMoved(session_->cursor());
    }
}

void AppController::liveCaptureFailed(std::int64_t passGeneration, const Failure& failure) {
    mainThread_.check("AppController::liveCaptureFailed");
    if (passGeneration == generation_) {
        endPassWithLiveCaptureMessage(failure.reason);
    }
}

void AppController::registerShortcut() {
    mainThread_.check("AppController::registerShortcut");
    if (shortcutSuspended_) {
        return;
    }
    const Shortcuts& shortcuts = preferences_->values().shortcuts;
    auto it = shortcuts.find(rawValue(Action::activate));
    if (it == shortcuts.end()) {
        return;
    }
    const KeyBinding binding = it->second;
    if (registeredBinding_ == binding) {
        return;
    }
    std::weak_ptr<AppController> weak = weak_from_this();
    const bool accepted = shortcut_->registerHotKey(binding.key, hotKeyModifiers(binding.modifiers), [weak] {
        if (auto self = weak.lock()) {
            self->toggleActivation();
        }
    });
    if (accepted) {
        refusedBinding_.reset();
        assign(registeredBinding_, std::optional<KeyBinding>(binding), registeredBindingChanged);
        if (preferences_->error() == shortcutMessage) {
            preferences_->setError(std::nullopt);
        }
        return;
    }
    if (refusedBinding_ != binding) {
        refusedBinding_ = binding;
        diagnostics_("the global shortcut " + linuxDisplayText(binding) +
                     " could not be registered (another program may hold it); retrying every 30 s");
        if (notify_) {
            notify_(shortcutMessage);
        }
    }
    assign(registeredBinding_, std::optional<KeyBinding>(), registeredBindingChanged);
    preferences_->setError(shortcutMessage);
    scheduleShortcutRetry();
}

void AppController::suspendShortcut() {
    mainThread_.check("AppController::suspendShortcut");
    if (shortcutSuspended_) {
        return;
    }
    shortcutSuspended_ = true;
    shortcut_->unregister();
    assign(registeredBinding_, std::optional<KeyBinding>(), registeredBindingChanged);
}

void AppController::resumeShortcut() {
    mainThread_.check("AppController::resumeShortcut");
    if (!shortcutSuspended_) {
        return;
    }
    shortcutSuspended_ = false;
    registerShortcut();
}

void AppController::scheduleShortcutRetry() {
    if (!schedule_ || shortcutRetryPending_) {
        return;
    }
    shortcutRetryPending_ = true;
    std::weak_ptr<AppController> weak = weak_from_this();
    schedule_(std::chrono::seconds(30), [weak] {
        if (auto self = weak.lock()) {
            self->shortcutRetryPending_ = false;
            if (!self->registeredBinding_) {
                self->registerShortcut();
            }
        }
    });
}

void AppController::preferencesChanged() {
    mainThread_.check("AppController::preferencesChanged");
    registerShortcut();
    presentation_->refresh();
}

void AppController::screenParametersChanged() {
    mainThread_.check("AppController::screenParametersChanged");
    const std::vector<DisplayGeometry> current = displays_->displays();
    auto present = [&current](std::uint32_t id) {
        return std::any_of(current.begin(), current.end(),
                           [id](const DisplayGeometry& d) { return d.id == id; });
    };
    std::vector<Guide> guides = session_->guides();
    std::erase_if(guides, [&](const Guide& g) { return !present(g.displayID); });
    session_->setGuides(std::move(guides));

    std::vector<Selection> selections = session_->selections();
    std::erase_if(selections, [&](const Selection& s) {
        return std::none_of(current.begin(), current.end(),
                            [&s](const DisplayGeometry& d) { return d.frame.contains(s.rect); });
    });
    session_->setSelections(std::move(selections));

    if (session_->active()) {
        deactivate();
        activate();
    } else {
        presentOverlays();
    }
}

// ---- Commands ----

void AppController::perform(Action action) {
    mainThread_.check("AppController::perform");
    const Tool tool = session_->tool();
    const bool clears = action == Action::pin || action == Action::copy || action == Action::clear ||
                        action == Action::delete_;
    if (tool == Tool::imageOverlay && clears) {
        if (action == Action::clear || action == Action::delete_) {
            imageOverlay_->deleteSelected();
        }
        return;
    }
    if (tool == Tool::zoom && clears) {
        return;
    }
    cancelDetection();
    if (isToolAction(action)) {
        resetGuideSnap();
        resetZoom(zoom_, zoomImages_);
        session_->cancelGesture();
        session_->setPreviewGuide(std::nullopt);
        session_->setHover(std::nullopt);
        if (action == Action::horizontalGuide || action == Action::verticalGuide ||
            action == Action::crosshair) {
            session_->setSelectedID(std::nullopt);
        }
    }

    if (auto newTool = toolOf(action)) {
        session_->setTool(*newTool);
        if (action == Action::zoom) {
            pointerMoved(desktop_->mouseLocation());
        }
    } else {
        switch (action) {
            case Action::activate:
                toggleActivation();
                break;
            case Action::pin:
                session_->togglePin();
                break;
            case Action::copy:
                copyMeasurement();
                break;
            case Action::clear:
                session_->clearAll();
                break;
            case Action::delete_:
                session_->deleteSelected();
                break;
            case Action::dismiss:
                if (!session_->cancelGesture()) {
                    deactivate();
                }
                break;
            default:
                break;
        }
    }

    const Tool after = session_->tool();
    if (!(session_->spaceHeld() && after != Tool::zoom && after != Tool::imageOverlay)) {
        setSpaceHeld(false);
    }
    const bool active = session_->active();
    imageOverlay_->setEditing(active && after == Tool::imageOverlay);
    presentation_->setInteractive(active && after != Tool::imageOverlay);
    updateCursorVisibility();
    if (isToolAction(action)) {
        presentation_->hideTolerancePanel();
    }
    if (active && action == Action::distance) {
        pointerMoved(session_->cursor());
    }
    presentation_->refresh();
}

void AppController::copyMeasurement() {
    mainThread_.check("AppController::copyMeasurement");
    const Tool tool = session_->tool();
    if (tool == Tool::zoom) {
        return;
    }
    std::optional<Rect> rect;
    std::optional<Point> cross;
    const auto& selections = session_->selections();
    auto selected = std::find_if(selections.begin(), selections.end(),
                                 [&](const Selection& s) { return session_->selectedID() == s.id; });
    if (selected != selections.end()) {
        rect = selected->rect;
    } else {
        rect = session_->hover();
        if (!rect) {
            return;
        }
        if (tool == Tool::distance) {
            cross = session_->cursor();
        }
    }
    auto display = displayAt(rect->center());
    if (!display) {
        return;
    }
    clipboard_->writeText(dimensionText(*display, *rect, cross));
}

std::string AppController::dimensionText(const DisplayGeometry& display, const Rect& rect,
                                         std::optional<Point> crossPoint) const {
    mainThread_.check("AppController::dimensionText");
    Rect widthSpan = rect;
    Rect heightSpan = rect;
    if (crossPoint) {
        widthSpan = Rect(rect.minX(), crossPoint->y, rect.width, 0);
        heightSpan = Rect(crossPoint->x, rect.minY(), 0, rect.height);
    }
    const PreferenceValues& prefs = preferences_->values();
    const bool backing = prefs.units == PixelUnits::backing;
    const auto& canvas = session_->canvas();
    const double width = measuredSize(display, backing, canvas, widthSpan).width;
    const double height = measuredSize(display, backing, canvas, heightSpan).height;

    auto suffix = [&](const Rect& span) -> std::string {
        if (!prefs.showUnits) {
            return "";
        }
        if ((canvas && canvas->appliesTo(span)) || backing) {
            return std::string(pixelSuffix);
        }
        return std::string(pointSuffix);
    };
    const std::string widthSuffix = suffix(widthSpan);
    const std::string heightSuffix = suffix(heightSpan);
    std::string text = formatMeasurement(width);
    if (widthSuffix != heightSuffix) {
        text += widthSuffix;
    }
    text += " \u00d7 ";
    text += formatMeasurement(height);
    text += heightSuffix;
    return text;
}

void AppController::stepTolerance(double steps) {
    mainThread_.check("AppController::stepTolerance");
    const Tool tool = session_->tool();
    if (!session_->active() || (tool != Tool::distance && tool != Tool::area)) {
        return;
    }
    double t = roundHalfAway((steps * 0.01 + preferences_->values().tolerance) / 0.01) * 0.01;
    if (t <= 0.01) {
        t = 0.01;
    }
    if (t > 0.6) {
        t = 0.6;
    }
    if (preferences_->values().tolerance == t) {
        preferences_->save();  // an equal record is not written by update, but the step still saves
    } else {
        preferences_->update([t](PreferenceValues& v) { v.tolerance = t; });
    }
    cancelDetection();
    if (tool == Tool::distance) {
        pointerMoved(session_->cursor());
    }
    updateTolerancePanel();
}

void AppController::updateTolerancePanel() {
    mainThread_.check("AppController::updateTolerancePanel");
    const Tool tool = session_->tool();
    if (session_->active() && (tool == Tool::distance || tool == Tool::area)) {
        presentation_->showTolerancePanel(*this);
    } else {
        presentation_->hideTolerancePanel();
    }
}

void AppController::toggleZoomFreeze() {
    mainThread_.check("AppController::toggleZoomFreeze");
    if (!session_->active() || session_->tool() != Tool::zoom) {
        return;
    }
    if (zoom_.frozen) {
        resetZoom(zoom_, zoomImages_);
        pointerMoved(desktop_->mouseLocation());
    } else {
        presentation_->displayNow();
        zoomImages_.snapshot = zoomImages_.presented;
        if (zoomImages_.snapshot && zoom_.anchor) {
            zoom_.frozen = true;
        }
    }
    presentation_->refresh();
}

// ---- Pointer tracking, detection and guide snapping ----

void AppController::cancelDetection() {
    if (detectionTask_) {
        detectionTask_->cancel();
    }
}

void AppController::setHover(std::optional<Rect> hover) {
    session_->setHover(std::move(hover));
}

void AppController::startDetection(std::function<DetectionResult(std::stop_token)> work,
                                   std::function<void(AppController&, DetectionResult)> apply) {
    cancelDetection();
    TaskHandle task;
    setDetectionTask(task);
    std::weak_ptr<AppController> weak = weak_from_this();
    detection_->run(std::move(work), task.token(), [weak, task, apply = std::move(apply)](DetectionResult r) {
        auto self = weak.lock();
        if (!self || task.isCancelled() || !self->session_->active()) {
            return;
        }
        apply(*self, r);
    });
}

Rect AppController::adjustedToCanvas(const Rect& r, Point p) const {
    const auto& canvas = session_->canvas();
    if (!canvas || !canvas->reference) {
        return r;
    }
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

void AppController::pointerMoved(Point point) {
    mainThread_.check("AppController::pointerMoved");
    if (paletteHovered_) {
        return;
    }
    auto display = displayAt(point);
    if (!display) {
        return;
    }
    const Point previous = session_->cursor();
    const Point cursor = display->snapToPixelGrid(point);
    session_->setCursor(cursor);
    const Tool tool = session_->tool();
    if (tool == Tool::zoom && !zoom_.frozen) {
        zoom_.anchor = display->snapToPixelGrid(cursor);
        zoom_.displayID = display->id;
    }
    auto captured = captures_.find(display->id);
    if (tool == Tool::distance && captured != captures_.end()) {
        cancelDetection();
        if (!display->contains(previous)) {
            setHover(std::nullopt);
        }
        const Point pixel = display->pointToPixel(cursor);
        const double t = preferences_->values().tolerance;
        const double s = display->backingScale();
        // The work keeps its own reference to the image; live frames may replace the capture meanwhile.
        PixelBuffer image = captured->second.image;
        startDetection(
            [image, pixel, t, s](std::stop_token stop) -> DetectionResult {
                return scanEdges(image, pixel.x, pixel.y, t, s, stop);
            },
            [geometry = *display, cursor](AppController& self, DetectionResult r) {
                if (!r) {
                    return;
                }
                self.setHover(self.adjustedToCanvas(geometry.rectFromPixels(*r), cursor));
                self.presentation_->refresh();
            });
    } else {
        setHover(std::nullopt);
    }
    presentation_->refresh();
}

void AppController::pointerPressed(Point point) {
    mainThread_.check("AppController::pointerPressed");
    if (session_->tool() != Tool::distance) {
        return;
    }
    auto display = displayAt(point);
    if (!display) {
        return;
    }
    auto captured = captures_.find(display->id);
    if (captured == captures_.end()) {
        return;
    }
    cancelDetection();
    const Point cursor = display->snapToPixelGrid(point);
    session_->setCursor(cursor);
    const Point pixel = display->pointToPixel(cursor);
    const Rect r = scanEdges(captured->second.image, pixel.x, pixel.y, preferences_->values().tolerance,
                             display->backingScale());
    setHover(adjustedToCanvas(display->rectFromPixels(r), cursor));
}

void AppController::areaFinished(const DisplayGeometry& display, bool manual, const Rect& rect) {
    mainThread_.check("AppController::areaFinished");
    auto captured = captures_.find(display.id);
    if (manual || captured == captures_.end()) {
        session_->addSelection(rect, false);
        presentation_->refresh();
        return;
    }
    const Rect pixels = display.rectToPixels(rect);
    const double t = preferences_->values().tolerance;
    PixelBuffer image = captured->second.image;
    startDetection(
        [image, pixels, t](std::stop_token stop) -> DetectionResult {
            return contentBounds(image, pixels, t, stop);
        },
        [display, rect](AppController& self, DetectionResult r) {
            const Rect found = r ? display.rectFromPixels(*r) : rect;
            self.session_->addSelection(self.adjustedToCanvas(found, found.center()), false);
            self.presentation_->refresh();
        });
}

double AppController::snappedGuidePosition(bool horizontal, const DisplayGeometry& display, bool bypass,
                                           Point point) {
    mainThread_.check("AppController::snappedGuidePosition");
    const double c = horizontal ? point.y : point.x;
    std::optional<Uuid> dragged;
    if (const auto& gesture = session_->gesture()) {
        if (const auto* drag = std::get_if<gesture::GuideDrag>(&*gesture)) {
            dragged = drag->id;
        }
    }
    const Tool tool = session_->tool();
    if (!dragged && tool != Tool::horizontalGuide && tool != Tool::verticalGuide) {
        return c;
    }
    if (bypass) {
        resetGuideSnap();
        return c;
    }
    const GuideSnapContext context{display.id, horizontal};
    if (guideSnapContext_ != context) {
        resetGuideSnap();
        setGuideSnapContext(context);
    }
    std::vector<double> candidates =
        guideSnapTargets(horizontal, display, session_->selections(), session_->guides(), dragged);
    if (auto captured = captures_.find(display.id); captured != captures_.end()) {
        const PixelBuffer& image = captured->second.image;
        std::vector<double> lines =
            guideLineCandidates(image.width(), image.height(), image.bytes(), image.blueFirst(), horizontal,
                                display, point.x, point.y, preferences_->values().tolerance);
        candidates.insert(candidates.end(), lines.begin(), lines.end());
    }
    GuideSnapLock next = guideSnap_;
    const GuideSnapLock::Result result = next.update(candidates, c);
    assign(guideSnap_, next, guideSnapChanged);
    if (result.newTarget) {
        alignmentFeedback_->performAlignment();
    }
    return result.position;
}

void AppController::resetGuideSnap() {
    mainThread_.check("AppController::resetGuideSnap");
    assign(guideSnap_, GuideSnapLock{}, guideSnapChanged);
    setGuideSnapContext(std::nullopt);
}

void AppController::movePointer(int dx, int dy) {
    mainThread_.check("AppController::movePointer");
    const Point cursor = session_->cursor();
    auto display = displayAt(cursor);
    if (!display) {
        return;
    }
    const Point p =
        display->snapToPixelGrid({cursor.x + dx / display->scaleX(), cursor.y + dy / display->scaleY()});
    cursor_->moveTo(p);
    pointerMoved(p);
}

void AppController::setSpaceHeld(bool held) {
    mainThread_.check("AppController::setSpaceHeld");
    if (!session_->active()) {
        return;
    }
    presentation_->setPaletteSuppressed(held);
    if (held) {
        setPaletteHovered(false);
    } else {
        setPaletteHovered(presentation_->paletteFrame().contains(desktop_->mouseLocation()));
    }
}

void AppController::setPaletteHovered(bool hovered) {
    mainThread_.check("AppController::setPaletteHovered");
    const bool changed = paletteHovered_ != hovered;
    assign(paletteHovered_, hovered, paletteHoveredChanged);
    updateCursorVisibility();
    if (changed && !hovered && session_->active()) {
        pointerMoved(desktop_->mouseLocation());
    }
    if (changed && hovered) {
        session_->setHover(std::nullopt);
        session_->setPreviewGuide(std::nullopt);
        cancelDetection();
    }
    presentation_->refresh();
}

// ---- Zoom lens ----

void AppController::updateZoomLens(const DisplayGeometry& display, ZoomLensShowing& lens) {
    mainThread_.check("AppController::updateZoomLens");
    auto captured = capturedImage(display.id);
    const bool shown = session_->active() && session_->tool() == Tool::zoom &&
                       zoom_.displayID == display.id && (zoom_.frozen || !paletteHovered_) &&
                       captured.has_value();
    if (!shown) {
        lens.hide();
        return;
    }
    if (zoom_.frozen) {
        if (!zoomImages_.snapshot) {
            lens.hide();
            return;
        }
        lens.update(zoom_, display, *zoomImages_.snapshot);
        return;
    }
    zoomImages_.presented = *captured;
    lens.update(zoom_, display, *captured);
}

// ---- Overlay pointer events ----

OverlayPointerReply AppController::overlayPointerMoved(const DisplayGeometry& display, Point point,
                                                       std::uint32_t modifierFlags) {
    mainThread_.check("AppController::overlayPointerMoved");
    return overlayInput_.moved(display, point, modifierFlags);
}

OverlayPointerReply AppController::overlayPressed(const DisplayGeometry& display, Point point,
                                                  std::uint32_t modifierFlags, PointerButton button) {
    mainThread_.check("AppController::overlayPressed");
    return overlayInput_.pressed(display, point, modifierFlags, button);
}

void AppController::overlayDragged(const DisplayGeometry& display, Point point, std::uint32_t modifierFlags,
                                   PointerButton button) {
    mainThread_.check("AppController::overlayDragged");
    overlayInput_.dragged(display, point, modifierFlags, button);
}

OverlayPointerReply AppController::overlayReleased(const DisplayGeometry& display,
                                                   std::uint32_t modifierFlags, PointerButton button) {
    mainThread_.check("AppController::overlayReleased");
    return overlayInput_.released(display, modifierFlags, button);
}

// ---- Overlay keys and context menu ----

void AppController::handleKey(const KeyCommand& command, std::uint16_t keyCode, std::uint32_t modifierFlags,
                              const DisplayGeometry& display) {
    mainThread_.check("AppController::handleKey");
    using keycommand::SpecialKey;
    bool matchShortcuts = false;
    std::visit(
        [&](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, keycommand::ToleranceStep>) {
                stepTolerance(k.n);
            } else if constexpr (std::is_same_v<K, keycommand::ZoomStep>) {
                zoom_.setLevel(zoom_.level() + k.n);
                presentation_->refresh();
            } else if constexpr (std::is_same_v<K, keycommand::ArrowStep>) {
                arrowStep(k.dx, k.dy, display);
            } else if constexpr (std::is_same_v<K, keycommand::Special>) {
                switch (k.key) {
                    case SpecialKey::pasteImage:
                        imageOverlay_->pasteImage();
                        break;
                    case SpecialKey::deleteImage:
                        imageOverlay_->deleteSelected();
                        break;
                    case SpecialKey::ignoredKey:
                        break;
                    case SpecialKey::space:
                        session_->setSpaceHeld(true);
                        setSpaceHeld(true);
                        break;
                    case SpecialKey::escape:
                        if (session_->gesture()) {
                            resetGuideSnap();
                            session_->cancelGesture();
                            presentation_->refresh();
                        } else {
                            matchShortcuts = true;
                        }
                        break;
                    case SpecialKey::returnKey:
                        if (auto preview = session_->previewGuide()) {
                            session_->addGuide(session_->tool() == Tool::horizontalGuide, display.id,
                                               *preview);
                            presentation_->refresh();
                        } else {
                            matchShortcuts = true;
                        }
                        break;
                }
            } else {
                matchShortcuts = true;
            }
        },
        command);
    if (matchShortcuts) {
        matchShortcut(keyCode, modifierFlags);
    }
}

void AppController::arrowStep(int dx, int dy, const DisplayGeometry& display) {
    const Tool tool = session_->tool();
    if (tool == Tool::zoom) {
        if (!zoom_.frozen) {
            movePointer(dx, dy);
        }
        return;
    }
    if (session_->nudgeSelected(dx, dy, display)) {
        presentation_->refresh();
        return;
    }
    if (tool != Tool::horizontalGuide && tool != Tool::verticalGuide) {
        movePointer(dx, dy);
        return;
    }
    // The preview guide moves by one backing pixel, from the pointer when there is none yet.
    resetGuideSnap();
    const Rect& f = display.frame;
    const bool horizontal = tool == Tool::horizontalGuide;
    const double step = horizontal ? dy / display.scaleY() : dx / display.scaleX();
    const Point cursor = session_->cursor();
    const double position = session_->previewGuide().value_or(horizontal ? cursor.y : cursor.x) + step;
    session_->setPreviewGuide(horizontal ? std::clamp(position, f.minY(), f.maxY())
                                         : std::clamp(position, f.minX(), f.maxX()));
    presentation_->refresh();
}

void AppController::matchShortcut(std::uint16_t keyCode, std::uint32_t modifierFlags) {
    if (auto action = actionMatching(preferences_->values().shortcuts, keyCode, modifierFlags)) {
        perform(*action);
        session_->setPreviewGuide(std::nullopt);
    }
}

void AppController::keyReleased(std::uint16_t keyCode) {
    mainThread_.check("AppController::keyReleased");
    if (keyCode != key::space) {
        return;
    }
    session_->setSpaceHeld(false);
    setSpaceHeld(false);
}

void AppController::copySelection(const Uuid& id) {
    mainThread_.check("AppController::copySelection");
    session_->setSelectedID(id);
    copyMeasurement();
}

void AppController::togglePin(const Uuid& id) {
    mainThread_.check("AppController::togglePin");
    session_->setSelectedID(id);
    session_->togglePin();
    presentation_->refresh();
}

void AppController::deleteSelection(const Uuid& id) {
    mainThread_.check("AppController::deleteSelection");
    session_->setSelectedID(id);
    session_->deleteSelected();
    presentation_->refresh();
}

void AppController::deleteGuide(const Uuid& id) {
    mainThread_.check("AppController::deleteGuide");
    session_->deleteGuide(id);
    presentation_->refresh();
}

}  // namespace kalbex
