/*
 * Wires the controller's units together, connects them to the preferences and display services,
 * and passes each outside call on to the unit that does the work. Construction only builds the
 * units; create() then runs start(), which installs callbacks that hold the controller weakly. The
 * non-static methods that forward to a unit first check that they run on the main thread. Units
 * that need one built later reach it through callbacks into this object, so control can pass from
 * a unit through the controller to another unit. The destructor detaches from the preferences and
 * cancels running work while the units still exist.
 */
#include "controller/AppController.h"

#include <utility>

#include "core/Diagnostics.h"

namespace kalbex {

// start() has to wait until make_shared has returned: inside the constructor weak_from_this() is
// still empty, so the callbacks would hold an expired pointer and never do anything. The
// constructor is public because make_shared calls it, while Token, a private type, marks it as
// meant for this function.
std::shared_ptr<AppController> AppController::create(AppControllerParts parts) {
    auto controller = std::make_shared<AppController>(Token{}, std::move(parts));
    controller->start();
    return controller;
}

// Members are initialised in the order the header declares them, so a unit can take a reference
// only to units listed before it. Where it needs a later one it gets a lambda over `this`: zoom_
// asks palette_ for the hover state that way, and pass_ reaches commands_ through openSettings().
// These lambdas may run only once construction is complete. The shared parts are copied, not
// moved, because several units and the check in the body read them again; after diagnostics has
// been moved out, the units take diagnostics_ instead.
AppController::AppController(Token, AppControllerParts parts)
    : imageOverlay_(parts.imageOverlay),
      session_(parts.session),
      preferences_(parts.preferences),
      presentation_(parts.presentation),
      desktop_(parts.desktop),
      displays_(parts.displays),
      settingsPresenter_(parts.settingsPresenter),
      diagnostics_(parts.diagnostics ? std::move(parts.diagnostics)
                                     : [](const std::string& line) { diagnose(line); }),
      captures_(parts.displays, capturesChanged),
      zoom_({.session = parts.session,
             .presentation = parts.presentation,
             .captures = captures_,
             .paletteHovered = [this] { return palette_.hovered(); },
             .followPointer = [this] { pointerMoved(desktop_->mouseLocation()); }}),
      pointer_({.owner = owner(),
                .session = parts.session,
                .preferences = parts.preferences,
                .presentation = parts.presentation,
                .detection = parts.detection,
                .alignmentFeedback = parts.alignmentFeedback,
                .cursor = parts.cursor,
                .captures = captures_,
                .zoom = zoom_,
                .paletteHovered = [this] { return palette_.hovered(); }},
               {detectionTaskChanged, guideSnapChanged, guideSnapContextChanged}),
      palette_({.session = parts.session,
                .presentation = parts.presentation,
                .desktop = parts.desktop,
                .pointer = pointer_},
               {paletteHoveredChanged, cursorHiddenChanged}),
      pass_({.owner = owner(),
             .session = parts.session,
             .preferences = parts.preferences,
             .imageOverlay = parts.imageOverlay,
             .presentation = parts.presentation,
             .desktop = parts.desktop,
             .liveCapture = parts.liveCapture,
             .capture = parts.capture,
             .displays = parts.displays,
             .figma = parts.figma,
             .settingsPresenter = parts.settingsPresenter,
             .diagnostics = diagnostics_,
             .captures = captures_,
             .pointer = pointer_,
             .palette = palette_,
             .zoom = zoom_,
             .presentOverlays = [this] { presentOverlays(); },
             .showPalette = [this] { presentation_->showPalette(*this); },
             .openSettings = [this] { openSettings(); }},
            {activatingChanged, captureTaskChanged, generationChanged}),
      hotKey_({.owner = owner(),
               .shortcut = parts.shortcut,
               .preferences = parts.preferences,
               .action = [this] { toggleActivation(); },
               .diagnostics = diagnostics_,
               .notify = std::move(parts.notify),
               .schedule = std::move(parts.schedule)},
              registeredBindingChanged),
      commands_({.session = parts.session,
                 .preferences = parts.preferences,
                 .imageOverlay = parts.imageOverlay,
                 .presentation = parts.presentation,
                 .desktop = parts.desktop,
                 .clipboard = parts.clipboard,
                 .captures = captures_,
                 .pass = pass_,
                 .pointer = pointer_,
                 .palette = palette_,
                 .zoom = zoom_,
                 .hotKey = hotKey_,
                 .showTolerancePanel = [this] { presentation_->showTolerancePanel(*this); },
                 .showSettings = [this] { settingsPresenter_->show(*this); }},
                settingsSectionChanged),
      keys_({.session = parts.session,
             .preferences = parts.preferences,
             .imageOverlay = parts.imageOverlay,
             .presentation = parts.presentation,
             .commands = commands_,
             .pointer = pointer_,
             .palette = palette_,
             .zoom = zoom_}),
      overlayInput_({.session = parts.session,
                     .presentation = parts.presentation,
                     .pointer = pointer_,
                     .zoom = zoom_}) {
    // Diagnostics, notify and schedule are not tested because they may be unset; diagnostics
    // already has its fallback by now.
    if (!parts.imageOverlay || !parts.session || !parts.preferences || !parts.presentation ||
        !parts.desktop || !parts.detection || !parts.alignmentFeedback || !parts.liveCapture ||
        !parts.capture || !parts.displays || !parts.clipboard || !parts.cursor || !parts.figma ||
        !parts.shortcut || !parts.settingsPresenter) {
        diagnoseAndAbort("AppController built with a missing part");
    }
    // Stays below the check because it dereferences liveCapture. The value is read once here, so a
    // later change in what live() answers does not reach the lens through this line.
    zoom_.zoom().stillFrames = !parts.liveCapture->live();
}

// Units receive a function rather than a weak pointer because they are built inside the
// constructor, where weak_from_this() is still empty. Asking at the time of use gives the real
// owner, and an expired pointer once the last shared_ptr is gone.
Owner AppController::owner() {
    return [this] { return std::weak_ptr<void>(weak_from_this()); };
}

void AppController::start() {
    // The callbacks must not capture a shared_ptr: the controller shares ownership of the
    // preferences and displays that store them, so each would keep the other alive and the
    // destructor would never run.
    std::weak_ptr<AppController> weak = weak_from_this();
    preferences_->setOnChange([weak] {
        // The locked pointer also keeps the controller alive until the call returns, even if the
        // handler leads to the last outside owner letting go.
        if (auto self = weak.lock()) {
            self->preferencesChanged();
        }
    });
    displays_->onConfigurationChanged([weak] {
        if (auto self = weak.lock()) {
            self->screenParametersChanged();
        }
    });
    // This object does not register anything itself; the callback was set just above. It only
    // clears that callback when destroyed, and its presence is what observing() reports, so it is
    // filled before the signal goes out.
    observer_.emplace(displays_);
    observerChanged.emit();
    // The connection is kept so that the destructor can remove this one listener from a signal
    // that belongs to the preferences and may outlive the controller.
    storeProblemConnection_ = preferences_->storeProblemChanged().connect([weak] {
        if (auto self = weak.lock()) {
            self->reportStoreProblem();
        }
    });
    // A problem found while the preferences were loaded came before the connection above and
    // raises no signal here, so it is asked for once directly.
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

// The display callback is not cleared here: observer_ does that in its own destructor, which runs
// after those of the units because it is declared before them.
AppController::~AppController() {
    // The callbacks hold the controller weakly already; this only stops them being called for nothing.
    preferences_->setOnChange({});
    // Empty when start() never got as far as connecting.
    if (storeProblemConnection_) {
        preferences_->storeProblemChanged().disconnect(*storeProblemConnection_);
    }
    // Both cancellations belong in the body, where every unit is still alive. Owner pointers have
    // already expired at this point, so a continuation that locks one finds no controller.
    pass_.cancelCapture();
    pointer_.cancelDetection();
}

void AppController::setSettingsSection(std::string section) {
    mainThread_.check("AppController::setSettingsSection");
    commands_.setSettingsSection(std::move(section));
}

// Static, so the text can be built without a controller.
std::string AppController::captureMessage(std::string_view reason) {
    return PassLifecycle::captureMessage(reason);
}

std::string AppController::liveCaptureMessage(std::string_view reason) {
    return PassLifecycle::liveCaptureMessage(reason);
}

// ---- Activation and capture lifecycle ----

void AppController::toggleActivation() {
    mainThread_.check("AppController::toggleActivation");
    // Also the action of the global shortcut, which hotKey_ calls through the lambda given to it
    // at construction.
    pass_.toggle();
}

void AppController::activate() {
    mainThread_.check("AppController::activate");
    pass_.activate();
}

void AppController::deactivate() {
    mainThread_.check("AppController::deactivate");
    pass_.deactivate();
}

void AppController::openSettings() {
    mainThread_.check("AppController::openSettings");
    // The request can start in pass_, which is built before commands_ and so comes through here.
    // The settings presenter is then reached by the showSettings callback, which hands it this
    // controller as its port.
    commands_.openSettings();
}

void AppController::presentOverlays() {
    mainThread_.check("AppController::presentOverlays");
    // Displays that have a capture are listed with the geometry they were captured with, the
    // others with their present one.
    std::vector<DisplayGeometry> list = captures_.overlayDisplays();
    // Reset before the overlays are presented, so that the new ones do not start from input state
    // left by the previous ones.
    overlayInput_.reset();
    presentation_->present(list, *this);
}

void AppController::updateCursorVisibility() {
    mainThread_.check("AppController::updateCursorVisibility");
    palette_.updateCursorVisibility();
}

std::optional<DisplayGeometry> AppController::displayAt(Point point) const {
    mainThread_.check("AppController::displayAt");
    return captures_.displayAt(point);
}

std::optional<PixelBuffer> AppController::capturedImage(std::uint32_t displayID) const {
    mainThread_.check("AppController::capturedImage");
    return captures_.image(displayID);
}

void AppController::liveFrameArrived(const CapturedDisplay& captured, std::int64_t passGeneration) {
    mainThread_.check("AppController::liveFrameArrived");
    pass_.liveFrameArrived(captured, passGeneration);
}

void AppController::liveCaptureFailed(std::int64_t passGeneration, const Failure& failure) {
    mainThread_.check("AppController::liveCaptureFailed");
    // The generation comes first here but second in liveFrameArrived(); it lets the pass tell a
    // late failure of an earlier pass from one of its own.
    pass_.liveCaptureFailed(passGeneration, failure);
}

void AppController::registerShortcut() {
    mainThread_.check("AppController::registerShortcut");
    hotKey_.registerBinding();
}

void AppController::suspendShortcut() {
    mainThread_.check("AppController::suspendShortcut");
    hotKey_.suspend();
}

void AppController::resumeShortcut() {
    mainThread_.check("AppController::resumeShortcut");
    hotKey_.resume();
}

void AppController::preferencesChanged() {
    mainThread_.check("AppController::preferencesChanged");
    // The change callback does not say which preference changed, so the binding is registered
    // again after any change, and the overlays are refreshed as well.
    hotKey_.registerBinding();
    presentation_->refresh();
}

void AppController::screenParametersChanged() {
    mainThread_.check("AppController::screenParametersChanged");
    pass_.displaysChanged();
}

// ---- Commands ----

void AppController::perform(Action action) {
    mainThread_.check("AppController::perform");
    commands_.perform(action);
}

void AppController::copyMeasurement() {
    mainThread_.check("AppController::copyMeasurement");
    commands_.copyMeasurement();
}

std::string AppController::dimensionText(const DisplayGeometry& display, const Rect& rect,
                                         std::optional<Point> crossPoint) const {
    mainThread_.check("AppController::dimensionText");
    return commands_.dimensionText(display, rect, crossPoint);
}

void AppController::stepTolerance(double steps) {
    mainThread_.check("AppController::stepTolerance");
    commands_.stepTolerance(steps);
}

void AppController::updateTolerancePanel() {
    mainThread_.check("AppController::updateTolerancePanel");
    commands_.updateTolerancePanel();
}

void AppController::toggleZoomFreeze() {
    mainThread_.check("AppController::toggleZoomFreeze");
    zoom_.toggleFreeze();
}

// ---- Pointer tracking, detection and guide snapping ----

void AppController::pointerMoved(Point point) {
    mainThread_.check("AppController::pointerMoved");
    // Besides outside callers, the zoom unit comes here through followPointer with the desktop's
    // current mouse location, so this can run without a pointer event.
    pointer_.moved(point);
}

void AppController::pointerPressed(Point point) {
    mainThread_.check("AppController::pointerPressed");
    pointer_.pressed(point);
}

void AppController::areaFinished(const DisplayGeometry& display, bool manual, const Rect& rect) {
    mainThread_.check("AppController::areaFinished");
    pointer_.areaFinished(display, manual, rect);
}

double AppController::snappedGuidePosition(bool horizontal, const DisplayGeometry& display, bool bypass,
                                           Point point) {
    mainThread_.check("AppController::snappedGuidePosition");
    // The lock and context of the snap live in pointer_ and last between calls; guideSnap() and
    // guideSnapContext() read them.
    return pointer_.snappedGuidePosition(horizontal, display, bypass, point);
}

void AppController::resetGuideSnap() {
    mainThread_.check("AppController::resetGuideSnap");
    pointer_.resetGuideSnap();
}

void AppController::movePointer(int dx, int dy) {
    mainThread_.check("AppController::movePointer");
    pointer_.movePointer(dx, dy);
}

void AppController::setSpaceHeld(bool held) {
    mainThread_.check("AppController::setSpaceHeld");
    palette_.setSpaceHeld(held);
}

void AppController::setPaletteHovered(bool hovered) {
    mainThread_.check("AppController::setPaletteHovered");
    palette_.setHovered(hovered);
}

// ---- Zoom lens ----

void AppController::updateZoomLens(const DisplayGeometry& display, ZoomLensShowing& lens) {
    mainThread_.check("AppController::updateZoomLens");
    zoom_.update(display, lens);
}

// ---- Overlay pointer events ----

OverlayPointerReply AppController::overlayPointerMoved(const DisplayGeometry& display, Point point,
                                                       std::uint32_t modifierFlags) {
    mainThread_.check("AppController::overlayPointerMoved");
    // Events from an overlay go through overlayInput_, which holds both pointer_ and zoom_,
    // whereas pointerMoved() enters pointer_ directly.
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
    // keys_ was given commands_, so a key that falls through to the shortcut bindings can be
    // carried out without coming back here.
    keys_.pressed(command, keyCode, modifierFlags, display);
}

void AppController::keyReleased(std::uint16_t keyCode) {
    mainThread_.check("AppController::keyReleased");
    keys_.released(keyCode);
}

void AppController::copySelection(const Uuid& id) {
    mainThread_.check("AppController::copySelection");
    // The id names the item the menu was opened over, so the action does not depend on what is
    // under the pointer by the time it is chosen.
    commands_.copySelection(id);
}

void AppController::togglePin(const Uuid& id) {
    mainThread_.check("AppController::togglePin");
    commands_.togglePin(id);
}

void AppController::deleteSelection(const Uuid& id) {
    mainThread_.check("AppController::deleteSelection");
    commands_.deleteSelection(id);
}

void AppController::deleteGuide(const Uuid& id) {
    mainThread_.check("AppController::deleteGuide");
    commands_.deleteGuide(id);
}

}  // namespace kalbex
