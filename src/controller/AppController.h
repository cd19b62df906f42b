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

#include "controller/CapturedDisplays.h"
#include "controller/Commands.h"
#include "controller/HotKeyRegistration.h"
#include "controller/OverlayInput.h"
#include "controller/OverlayKeys.h"
#include "controller/OverlayViewPorts.h"
#include "controller/PaletteHover.h"
#include "controller/PassLifecycle.h"
#include "controller/PointerMeasurement.h"
#include "controller/Presenting.h"
#include "controller/TaskHandle.h"
#include "controller/ZoomLensControl.h"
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

// The one coordinator of Kalbex, as one façade over units with a reason to change each: the pass
// from activation to dismissal (`PassLifecycle`), the global shortcut (`HotKeyRegistration`),
// commands (`Commands`), what the pointer measures (`PointerMeasurement`), the palette under the
// pointer (`PaletteHover`), the zoom lens (`ZoomLensControl`), and the overlays' keys and pointer
// events (`OverlayKeys`, `OverlayInput`). It owns them, hands each the services and siblings it
// needs, and implements the ports the overlays' views use. Main thread only.
//
// Made through create() and always held by a shared_ptr: everything it and its units hand out
// (preference and display callbacks, the hot-key action, live-capture callbacks, task continuations)
// holds it weakly and does nothing once it is gone. Views that keep it do the same.
//
// A result of the capture sequence or of live capture is applied only while the pass `generation` it
// started with is current; a detection result only while its task was not cancelled.
class AppController : public std::enable_shared_from_this<AppController>,
                      public PresenterPort,
                      public SettingsPort {
    struct Token {};

  public:
    inline static const std::string permissionMessage = PassLifecycle::permissionMessage;
    inline static const std::string shortcutMessage = HotKeyRegistration::unavailableMessage;
    // "Unable to capture the screen: <reason>." and "Live screen capture stopped: <reason>."
    static std::string captureMessage(std::string_view reason);
    static std::string liveCaptureMessage(std::string_view reason);
    inline static const std::string generalSection = Commands::generalSection;

    // Sets itself as the preferences' change callback, registers for display changes and registers
    // the global shortcut. Every part must be present.
    static std::shared_ptr<AppController> create(AppControllerParts parts);

    AppController(Token, AppControllerParts parts);
    ~AppController() override;
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // Owned state and collaborators.
    ImageOverlayControlling& imageOverlay() { return *imageOverlay_; }
    ZoomSession& zoom() { return zoom_.zoom(); }
    const ZoomSession& zoom() const override { return zoom_.zoom(); }
    ZoomImageStore& zoomImages() { return zoom_.images(); }
    MeasurementSession& session() override { return *session_; }
    const MeasurementSession& session() const override { return *session_; }
    Preferences& preferences() override { return *preferences_; }
    const PreferenceValues& preferenceValues() const override { return preferences_->values(); }
    Tool currentTool() const override { return session_->tool(); }

    // Observed fields.
    bool activating() const { return pass_.activating(); }
    bool passShowing() const override { return session_->active() || pass_.activating(); }
    bool paletteHovered() const override { return palette_.hovered(); }
    const GuideSnapLock& guideSnap() const { return pointer_.guideSnap(); }
    const std::optional<GuideSnapContext>& guideSnapContext() const { return pointer_.guideSnapContext(); }
    const std::string& settingsSection() const override { return commands_.settingsSection(); }
    void setSettingsSection(std::string section) override;
    const std::map<std::uint32_t, CapturedDisplay>& captures() const { return captures_.all(); }
    const std::optional<TaskHandle>& captureTask() const { return pass_.captureTask(); }
    const std::optional<TaskHandle>& detectionTask() const { return pointer_.detectionTask(); }
    std::int64_t generation() const { return pass_.generation(); }
    bool observing() const { return observer_.has_value(); }
    const std::optional<KeyBinding>& registeredBinding() const { return hotKey_.registered(); }
    bool cursorHidden() const { return palette_.cursorHidden(); }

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
    Signal<>::Connection onCapturesChanged(std::function<void()> changed) override {
        return capturesChanged.connect(std::move(changed));
    }
    void disconnectCapturesChanged(Signal<>::Connection connection) override {
        capturesChanged.disconnect(connection);
    }
    std::weak_ptr<PresenterPort> weakPresenterPort() override { return weak_from_this(); }
    Signal<>& settingsSectionChanges() override { return settingsSectionChanged; }
    std::weak_ptr<SettingsPort> weakSettingsPort() override { return weak_from_this(); }

    // Activation and capture lifecycle.
    void toggleActivation() override;
    void activate();
    void deactivate() override;
    void openSettings() override;
    void presentOverlays();
    void updateCursorVisibility();
    std::optional<DisplayGeometry> displayAt(Point point) const;
    std::optional<PixelBuffer> capturedImage(std::uint32_t displayID) const override;
    void liveFrameArrived(const CapturedDisplay& captured, std::int64_t passGeneration);
    void liveCaptureFailed(std::int64_t passGeneration, const Failure& failure);
    void registerShortcut();
    // While the settings record a new combination the global shortcut is let go, so that pressing
    // it reaches the recorder instead of starting a pass; resuming registers the binding of the
    // moment again.
    void suspendShortcut() override;
    void resumeShortcut() override;
    bool shortcutSuspended() const { return hotKey_.suspended(); }
    void preferencesChanged();
    void screenParametersChanged();

    // Commands.
    void perform(Action action) override;
    void copyMeasurement();
    std::string dimensionText(const DisplayGeometry& display, const Rect& rect,
                              std::optional<Point> crossPoint) const override;
    void stepTolerance(double steps) override;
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
    void setPaletteHovered(bool hovered) override;

    // Pointer events of the overlay over `display`, at a point snapped to its pixel grid, with the
    // event's modifier flags. The reply says what the overlay's view does itself.
    OverlayPointerReply overlayPointerMoved(const DisplayGeometry& display, Point point,
                                            std::uint32_t modifierFlags) override;
    OverlayPointerReply overlayPressed(const DisplayGeometry& display, Point point,
                                       std::uint32_t modifierFlags, PointerButton button) override;
    void overlayDragged(const DisplayGeometry& display, Point point, std::uint32_t modifierFlags,
                        PointerButton button) override;
    OverlayPointerReply overlayReleased(const DisplayGeometry& display, std::uint32_t modifierFlags,
                                        PointerButton button) override;

    // Zoom lens of one overlay's drawing pass: shown with the right image, or hidden.
    void updateZoomLens(const DisplayGeometry& display, ZoomLensShowing& lens) override;

    // Keys and the context menu of the overlay over `display`. A key that is no precision control
    // (or an Escape or Return with nothing to act on) goes to the shortcut bindings.
    void handleKey(const KeyCommand& command, std::uint16_t keyCode, std::uint32_t modifierFlags,
                   const DisplayGeometry& display) override;
    // Only the release of Space matters.
    void keyReleased(std::uint16_t keyCode) override;
    // The menu's actions on the selection or guide it was opened over.
    void copySelection(const Uuid& id) override;
    void togglePin(const Uuid& id) override;
    void deleteSelection(const Uuid& id) override;
    void deleteGuide(const Uuid& id) override;

  private:
    void start();
    // Tells the user, on standard error and in the session's message, what is wrong with the
    // stored settings.
    void reportStoreProblem();
    // What the units hand out holds the controller weakly.
    Owner owner();

    ThreadAffinity mainThread_;

    std::shared_ptr<ImageOverlayControlling> imageOverlay_;
    std::shared_ptr<MeasurementSession> session_;
    std::shared_ptr<Preferences> preferences_;
    std::shared_ptr<OverlayPresenting> presentation_;
    std::shared_ptr<DesktopEnvironment> desktop_;
    std::shared_ptr<DisplayDiscovering> displays_;
    std::shared_ptr<SettingsPresenting> settingsPresenter_;
    std::function<void(const std::string&)> diagnostics_;
    std::optional<DisplayObserverRegistration> observer_;
    std::optional<Signal<>::Connection> storeProblemConnection_;

    // The units, each built on those before it; destroyed in reverse.
    CapturedDisplays captures_;
    ZoomLensControl zoom_;
    PointerMeasurement pointer_;
    PaletteHover palette_;
    PassLifecycle pass_;
    HotKeyRegistration hotKey_;
    Commands commands_;
    OverlayKeys keys_;
    OverlayInput overlayInput_;
};

}  // namespace kalbex
