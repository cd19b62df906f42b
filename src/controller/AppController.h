#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "controller/OverlayInput.h"
#include "controller/Presenting.h"
#include "controller/TaskHandle.h"
#include "controller/ZoomLensShowing.h"
#include "core/DisplayGeometry.h"
#include "core/Geometry.h"
#include "core/Measurement.h"
#include "core/PixelBuffer.h"
#include "core/Signal.h"
#include "core/ThreadAffinity.h"
#include "core/Uuid.h"
#include "platform/Services.h"
#include "preferences/KeyBinding.h"
#include "preferences/Preferences.h"
#include "session/KeyDecoder.h"
#include "session/MeasurementSession.h"
#include "session/ZoomSession.h"

namespace kalbex {

// Everything the controller is built from. The controller shares ownership of all of it; none of
// these may keep the controller alive in return (they get it by reference and hold it weakly).
struct AppControllerParts {
    std::shared_ptr<MeasurementSession> session;
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<ImageOverlayControlling> imageOverlay;
    std::shared_ptr<OverlayPresenting> presentation;
    std::shared_ptr<DesktopEnvironment> desktop;
    std::shared_ptr<DetectionRunning> detection;
    std::shared_ptr<AlignmentFeedbackProviding> alignmentFeedback;
    std::shared_ptr<LiveScreenCapturing> liveCapture;
    std::shared_ptr<ScreenCapturing> capture;
    std::shared_ptr<DisplayDiscovering> displays;
    std::shared_ptr<ClipboardWriting> clipboard;
    std::shared_ptr<CursorMoving> cursor;
    std::shared_ptr<FigmaContextProviding> figma;
    std::shared_ptr<ShortcutRegistering> shortcut;
    std::shared_ptr<SettingsPresenting> settingsPresenter;
    // Where the reason of every failure goes, one line each; standard error ("kalbex: …") when unset.
    std::function<void(const std::string& line)> diagnostics;
    // A desktop notification (the tray icon's balloon); none when unset.
    std::function<void(const std::string& text)> notify;
    // Runs work on the main thread after a delay; without it nothing is retried later.
    std::function<void(std::chrono::milliseconds delay, std::function<void()> work)> schedule;
};

// The display and orientation a guide snap lock belongs to.
struct GuideSnapContext {
    std::uint32_t displayID = 0;
    bool horizontal = true;
    friend bool operator==(const GuideSnapContext&, const GuideSnapContext&) = default;
};

// The registration for display-configuration changes; dropping it unregisters.
class DisplayObserverRegistration {
  public:
    explicit DisplayObserverRegistration(std::shared_ptr<DisplayDiscovering> displays)
        : displays_(std::move(displays)) {}
    DisplayObserverRegistration(DisplayObserverRegistration&& other) noexcept = default;
    DisplayObserverRegistration& operator=(DisplayObserverRegistration&& other) noexcept = default;
    ~DisplayObserverRegistration() {
        if (displays_) {
            displays_->onConfigurationChanged({});
        }
    }
    friend bool operator==(const DisplayObserverRegistration& a, const DisplayObserverRegistration& b) {
        return a.displays_ == b.displays_;
    }

  private:
    std::shared_ptr<DisplayDiscovering> displays_;
};

// The one coordinator of Kalbex: measurement passes from activation to dismissal, commands, pointer
// tracking with background detection, guide snapping and the zoom lens. Main thread only.
//
// Made through create() and always held by a shared_ptr: everything it hands out (preference and
// display callbacks, the hot-key action, live-capture callbacks, task continuations) holds it weakly
// and does nothing once it is gone. Views that keep it do the same through weak_from_this().
//
// A result of the capture sequence or of live capture is applied only while the pass `generation` it
// started with is current; a detection result only while its task was not cancelled.
class AppController : public std::enable_shared_from_this<AppController> {
    struct Token {};

  public:
    // Shown only where the desktop asks the user before a program may capture (Wayland portals).
    inline static const std::string permissionMessage =
        "Screen capture was not allowed. Allow Kalbex when your desktop asks, then try again.";
    inline static const std::string shortcutMessage =
        "Global shortcut is unavailable. Choose another combination.";
    // "Unable to capture the screen: <reason>." and "Live screen capture stopped: <reason>."
    static std::string captureMessage(std::string_view reason);
    static std::string liveCaptureMessage(std::string_view reason);
    inline static const std::string generalSection = "General";

    // Sets itself as the preferences' change callback, registers for display changes and registers
    // the global shortcut. Every part must be present.
    static std::shared_ptr<AppController> create(AppControllerParts parts);

    AppController(Token, AppControllerParts parts);
    ~AppController();
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // Owned state and collaborators.
    ImageOverlayControlling& imageOverlay() { return *imageOverlay_; }
    ZoomSession& zoom() { return zoom_; }
    ZoomImageStore& zoomImages() { return zoomImages_; }
    MeasurementSession& session() { return *session_; }
    Preferences& preferences() { return *preferences_; }

    // Observed fields.
    bool activating() const { return activating_; }
    bool paletteHovered() const { return paletteHovered_; }
    const GuideSnapLock& guideSnap() const { return guideSnap_; }
    const std::optional<GuideSnapContext>& guideSnapContext() const { return guideSnapContext_; }
    const std::string& settingsSection() const { return settingsSection_; }
    void setSettingsSection(std::string section);
    const std::map<std::uint32_t, CapturedDisplay>& captures() const { return captures_; }
    const std::optional<TaskHandle>& captureTask() const { return captureTask_; }
    const std::optional<TaskHandle>& detectionTask() const { return detectionTask_; }
    std::int64_t generation() const { return generation_; }
    bool observing() const { return observer_.has_value(); }
    const std::optional<KeyBinding>& registeredBinding() const { return registeredBinding_; }
    bool cursorHidden() const { return cursorHidden_; }

    Signal<> activatingChanged;
    Signal<> paletteHoveredChanged;
    Signal<> guideSnapChanged;
    Signal<> guideSnapContextChanged;
    Signal<> settingsSectionChanged;
    Signal<> capturesChanged;
    Signal<> captureTaskChanged;
    Signal<> detectionTaskChanged;
    Signal<> generationChanged;
    Signal<> observerChanged;
    Signal<> registeredBindingChanged;
    Signal<> cursorHiddenChanged;

    // Activation and capture lifecycle.
    void toggleActivation();
    void activate();
    void deactivate();
    void openSettings();
    void presentOverlays();
    void updateCursorVisibility();
    std::optional<DisplayGeometry> displayAt(Point point) const;
    std::optional<PixelBuffer> capturedImage(std::uint32_t displayID) const;
    void liveFrameArrived(const CapturedDisplay& captured, std::int64_t passGeneration);
    void liveCaptureFailed(std::int64_t passGeneration, const Failure& failure);
    void registerShortcut();
    // While the settings record a new combination the global shortcut is let go, so that pressing
    // it reaches the recorder instead of starting a pass; resuming registers the binding of the
    // moment again.
    void suspendShortcut();
    void resumeShortcut();
    bool shortcutSuspended() const { return shortcutSuspended_; }
    void preferencesChanged();
    void screenParametersChanged();

    // Commands.
    void perform(Action action);
    void copyMeasurement();
    std::string dimensionText(const DisplayGeometry& display, const Rect& rect,
                              std::optional<Point> crossPoint) const;
    void stepTolerance(double steps);
    void updateTolerancePanel();
    void toggleZoomFreeze();

    // Pointer tracking, detection and guide snapping.
    void pointerMoved(Point point);
    void pointerPressed(Point point);
    void areaFinished(const DisplayGeometry& display, bool manual, const Rect& rect);
    double snappedGuidePosition(bool horizontal, const DisplayGeometry& display, bool bypass, Point point);
    void resetGuideSnap();
    void movePointer(int dx, int dy);
    void setSpaceHeld(bool held);
    void setPaletteHovered(bool hovered);

    // Pointer events of the overlay over `display`, at a point snapped to its pixel grid, with the
    // event's modifier flags. The reply says what the overlay's view does itself.
    OverlayPointerReply overlayPointerMoved(const DisplayGeometry& display, Point point,
                                            std::uint32_t modifierFlags);
    OverlayPointerReply overlayPressed(const DisplayGeometry& display, Point point,
                                       std::uint32_t modifierFlags, PointerButton button);
    void overlayDragged(const DisplayGeometry& display, Point point, std::uint32_t modifierFlags,
                        PointerButton button);
    OverlayPointerReply overlayReleased(const DisplayGeometry& display, std::uint32_t modifierFlags,
                                        PointerButton button);

    // Zoom lens of one overlay's drawing pass: shown with the right image, or hidden.
    void updateZoomLens(const DisplayGeometry& display, ZoomLensShowing& lens);

    // Keys and the context menu of the overlay over `display`. A key that is no precision control
    // (or an Escape or Return with nothing to act on) goes to the shortcut bindings.
    void handleKey(const KeyCommand& command, std::uint16_t keyCode, std::uint32_t modifierFlags,
                   const DisplayGeometry& display);
    // Only the release of Space matters.
    void keyReleased(std::uint16_t keyCode);
    // The menu's actions on the selection or guide it was opened over.
    void copySelection(const Uuid& id);
    void togglePin(const Uuid& id);
    void deleteSelection(const Uuid& id);
    void deleteGuide(const Uuid& id);

  private:
    // Tells the user, on standard error and in the session's message, what is wrong with the
    // stored settings.
    void reportStoreProblem();
    // While the shortcut is unavailable (another program holds it), tries again now and then.
    void scheduleShortcutRetry();
    void arrowStep(int dx, int dy, const DisplayGeometry& display);
    void matchShortcut(std::uint16_t keyCode, std::uint32_t modifierFlags);
    void start();
    void captureFinished(const TaskHandle& task, std::int64_t g, Result<std::vector<CapturedDisplay>> result);
    void contextFinished(const TaskHandle& task, std::int64_t g, std::vector<CapturedDisplay> displays,
                         FigmaContextResult context);
    void liveCaptureStarted(std::int64_t g, const std::optional<Failure>& failure);
    void captureFailure(std::string_view reason);
    void endPassWithLiveCaptureMessage(std::string_view reason);

    // Starts `work` through the detection runner as the new detection task, the previous one
    // cancelled; `apply` runs on the main thread only while the task stands and the pass is active.
    void startDetection(std::function<DetectionResult(std::stop_token)> work,
                        std::function<void(AppController&, DetectionResult)> apply);
    void cancelDetection();
    Rect adjustedToCanvas(const Rect& r, Point p) const;
    void setHover(std::optional<Rect> hover);

    template <typename T>
    void assign(T& field, T value, const Signal<>& changed) {
        if (field == value) {
            return;
        }
        field = std::move(value);
        changed.emit();
    }
    void setActivating(bool value) { assign(activating_, value, activatingChanged); }
    void setCaptures(std::map<std::uint32_t, CapturedDisplay> value);
    void setCaptureTask(std::optional<TaskHandle> value) { assign(captureTask_, value, captureTaskChanged); }
    void setDetectionTask(std::optional<TaskHandle> value) {
        assign(detectionTask_, value, detectionTaskChanged);
    }
    void advanceGeneration();
    void setCursorHidden(bool value) { assign(cursorHidden_, value, cursorHiddenChanged); }
    void setGuideSnapContext(std::optional<GuideSnapContext> value) {
        assign(guideSnapContext_, value, guideSnapContextChanged);
    }

    ThreadAffinity mainThread_;

    // In the order of the controller's data model; destroyed in reverse.
    std::shared_ptr<ImageOverlayControlling> imageOverlay_;
    ZoomSession zoom_;
    ZoomImageStore zoomImages_;
    std::shared_ptr<MeasurementSession> session_;
    std::shared_ptr<Preferences> preferences_;
    bool activating_ = false;
    bool paletteHovered_ = false;
    std::shared_ptr<OverlayPresenting> presentation_;
    std::shared_ptr<DesktopEnvironment> desktop_;
    std::shared_ptr<DetectionRunning> detection_;
    std::shared_ptr<AlignmentFeedbackProviding> alignmentFeedback_;
    GuideSnapLock guideSnap_;
    std::optional<GuideSnapContext> guideSnapContext_;
    std::string settingsSection_ = generalSection;
    std::shared_ptr<LiveScreenCapturing> liveCapture_;
    std::shared_ptr<ScreenCapturing> capture_;
    std::shared_ptr<DisplayDiscovering> displays_;
    std::shared_ptr<ClipboardWriting> clipboard_;
    std::shared_ptr<CursorMoving> cursor_;
    std::shared_ptr<FigmaContextProviding> figma_;
    std::shared_ptr<ShortcutRegistering> shortcut_;
    std::map<std::uint32_t, CapturedDisplay> captures_;
    std::optional<TaskHandle> captureTask_;
    std::optional<TaskHandle> detectionTask_;
    std::int64_t generation_ = 0;
    std::optional<DisplayObserverRegistration> observer_;
    std::optional<Signal<>::Connection> storeProblemConnection_;
    // The binding last refused, told once until it changes or is accepted.
    std::optional<KeyBinding> refusedBinding_;
    bool shortcutRetryPending_ = false;
    bool shortcutSuspended_ = false;
    std::shared_ptr<SettingsPresenting> settingsPresenter_;
    std::optional<KeyBinding> registeredBinding_;
    bool cursorHidden_ = false;
    std::function<void(const std::string&)> diagnostics_;
    std::function<void(const std::string&)> notify_;
    std::function<void(std::chrono::milliseconds, std::function<void()>)> schedule_;
    OverlayInput overlayInput_;
};

}  // namespace kalbex
