#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/CapturedDisplays.h"
#include "controller/Owner.h"
#include "controller/PaletteHover.h"
#include "controller/PointerMeasurement.h"
#include "controller/Presenting.h"
#include "controller/TaskHandle.h"
#include "controller/ZoomLensControl.h"
#include "core/Signal.h"
#include "platform/Services.h"
#include "preferences/Preferences.h"
#include "session/MeasurementSession.h"

namespace kalbex {

// A measurement pass from activation to dismissal: the capture sequence (screen, then the design
// tool's context), presenting the overlays, live capture while it runs, and what its end clears.
// Each pass has a generation; a result of the capture sequence or of live capture is applied only
// while the generation it started with is current. What it hands to the services holds its owner
// weakly. Main thread only.
class PassLifecycle {
  public:
    // Shown only where the desktop asks the user before a program may capture (Wayland portals).
    inline static const std::string permissionMessage =
        "Screen capture was not allowed. Allow Kalbex when your desktop asks, then try again.";
    // "Unable to capture the screen: <reason>." and "Live screen capture stopped: <reason>."
    static std::string captureMessage(std::string_view reason);
    static std::string liveCaptureMessage(std::string_view reason);

    struct Parts {
        Owner owner;
        std::shared_ptr<MeasurementSession> session;
        std::shared_ptr<Preferences> preferences;
        std::shared_ptr<ImageOverlayControlling> imageOverlay;
        std::shared_ptr<OverlayPresenting> presentation;
        std::shared_ptr<DesktopEnvironment> desktop;
        std::shared_ptr<LiveScreenCapturing> liveCapture;
        std::shared_ptr<ScreenCapturing> capture;
        std::shared_ptr<DisplayDiscovering> displays;
        std::shared_ptr<FigmaContextProviding> figma;
        std::shared_ptr<SettingsPresenting> settingsPresenter;
        std::function<void(const std::string&)> diagnostics;
        CapturedDisplays& captures;
        PointerMeasurement& pointer;
        PaletteHover& palette;
        ZoomLensControl& zoom;
        // What takes the whole controller: the overlays, the palette and the settings.
        std::function<void()> presentOverlays;
        std::function<void()> showPalette;
        std::function<void()> openSettings;
    };
    struct Signals {
        const Signal<>& activatingChanged;
        const Signal<>& captureTaskChanged;
        const Signal<>& generationChanged;
    };

    PassLifecycle(Parts parts, Signals signals) : parts_(std::move(parts)), signals_(signals) {}

    bool activating() const { return activating_; }
    const std::optional<TaskHandle>& captureTask() const { return captureTask_; }
    std::int64_t generation() const { return generation_; }
    // A pass is running or starting.
    bool running() const { return parts_.session->active() || activating_; }

    void toggle();
    // Without the desktop's permission to capture, asks for it and opens the settings instead.
    void activate();
    void deactivate();
    void liveFrameArrived(const CapturedDisplay& captured, std::int64_t passGeneration);
    void liveCaptureFailed(std::int64_t passGeneration, const Failure& failure);
    // Guides and selections on a display that went are dropped; a running pass starts afresh.
    void displaysChanged();
    // Stops the capture sequence for good.
    void cancelCapture();

  private:
    void captureFinished(const TaskHandle& task, std::int64_t g, Result<std::vector<CapturedDisplay>> result);
    void contextFinished(const TaskHandle& task, std::int64_t g, std::vector<CapturedDisplay> displays,
                         FigmaContextResult context);
    void startLiveCapture(std::vector<DisplayGeometry> geometries, std::int64_t g);
    void liveCaptureStarted(std::int64_t g, const std::optional<Failure>& failure);
    void captureFailure(std::string_view reason);
    void endWithLiveCaptureMessage(std::string_view reason);
    void setActivating(bool value);
    void advanceGeneration();

    Parts parts_;
    Signals signals_;
    bool activating_ = false;
    std::optional<TaskHandle> captureTask_;
    std::int64_t generation_ = 0;
};

}  // namespace kalbex
