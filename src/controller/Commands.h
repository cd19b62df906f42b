#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "controller/CapturedDisplays.h"
#include "controller/HotKeyRegistration.h"
#include "controller/PaletteHover.h"
#include "controller/PassLifecycle.h"
#include "controller/PointerMeasurement.h"
#include "controller/Presenting.h"
#include "controller/ZoomLensControl.h"
#include "core/DisplayGeometry.h"
#include "core/Geometry.h"
#include "core/Signal.h"
#include "core/Uuid.h"
#include "platform/Services.h"
#include "preferences/KeyBinding.h"
#include "preferences/Preferences.h"
#include "session/MeasurementSession.h"

namespace kalbex {

// What the user asks for by name: the actions of the bindings and the palette (tools, copy, pin,
// clear, delete, dismiss), the tolerance steps, the context menu's actions on one selection or
// guide, and the settings. Main thread only.
class Commands {
  public:
    inline static const std::string generalSection = "General";

    struct Parts {
        std::shared_ptr<MeasurementSession> session;
        std::shared_ptr<Preferences> preferences;
        std::shared_ptr<ImageOverlayControlling> imageOverlay;
        std::shared_ptr<OverlayPresenting> presentation;
        std::shared_ptr<DesktopEnvironment> desktop;
        std::shared_ptr<ClipboardWriting> clipboard;
        const CapturedDisplays& captures;
        PassLifecycle& pass;
        PointerMeasurement& pointer;
        PaletteHover& palette;
        ZoomLensControl& zoom;
        HotKeyRegistration& hotKey;
        // What takes the whole controller: the tolerance panel and the settings.
        std::function<void()> showTolerancePanel;
        std::function<void()> showSettings;
    };

    Commands(Parts parts, const Signal<>& settingsSectionChanged)
        : parts_(std::move(parts)), settingsSectionChanged_(settingsSectionChanged) {}

    void perform(Action action);
    // The selected measurement, else the one under the pointer, as "W × H" with its units.
    void copyMeasurement();
    std::string dimensionText(const DisplayGeometry& display, const Rect& rect,
                              std::optional<Point> crossPoint) const;
    // Whole hundredths, kept between 0.01 and 0.6; only the detecting tools have a tolerance.
    void stepTolerance(double steps);
    void updateTolerancePanel();

    // The context menu acts on the selection or guide it was opened over.
    void copySelection(const Uuid& id);
    void togglePin(const Uuid& id);
    void deleteSelection(const Uuid& id);
    void deleteGuide(const Uuid& id);

    // Ends a running pass first.
    void openSettings();
    const std::string& settingsSection() const { return settingsSection_; }
    void setSettingsSection(std::string section);

  private:
    Parts parts_;
    const Signal<>& settingsSectionChanged_;
    std::string settingsSection_ = generalSection;
};

}  // namespace kalbex
