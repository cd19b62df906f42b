#pragma once

// The windows the controller drives, and the ports they reach it through. They get a port by
// reference and hold it weakly.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controller/OverlayViewPorts.h"
#include "core/DisplayGeometry.h"
#include "core/Geometry.h"
#include "core/Measurement.h"
#include "core/Signal.h"
#include "preferences/Preferences.h"

namespace kalbex {

// What the floating panels show and change: the tool palette and the tolerance panel.
class PanelPort {
  public:
    virtual ~PanelPort() = default;
    virtual Tool currentTool() const = 0;
    virtual const PreferenceValues& preferenceValues() const = 0;
    virtual void perform(Action action) = 0;
    // The pointer is over a panel (the overlay then hides its crosshair).
    virtual void setPaletteHovered(bool hovered) = 0;
    virtual void stepTolerance(double steps) = 0;
};

// What a presenter asks of the pass besides what its views and panels do.
class PresenterPort : public OverlayViewPort, public PanelPort {
  public:
    // Both bases ask for these; one answer serves both.
    const PreferenceValues& preferenceValues() const override = 0;
    void perform(Action action) override = 0;

    // A pass is up or on its way: the overlays take the input.
    virtual bool passShowing() const = 0;
    // New captures arrived (a live frame): frozen backgrounds are drawn again.
    virtual Signal<>::Connection onCapturesChanged(std::function<void()> changed) = 0;
    virtual void disconnectCapturesChanged(Signal<>::Connection connection) = 0;
    // What the presenter keeps: the port, weakly.
    virtual std::weak_ptr<PresenterPort> weakPresenterPort() = 0;
};

class OverlayPresenting {
  public:
    virtual ~OverlayPresenting() = default;
    virtual void present(const std::vector<DisplayGeometry>& displays, PresenterPort& port) = 0;
    virtual void setInteractive(bool interactive) = 0;
    virtual void refresh() = 0;
    virtual void displayNow() = 0;
    virtual void focusWindow(Point at) = 0;
    virtual void showPalette(PresenterPort& port) = 0;
    virtual void showTolerancePanel(PresenterPort& port) = 0;
    virtual void hidePalette() = 0;
    virtual void hideTolerancePanel() = 0;
    virtual void setPaletteSuppressed(bool suppressed) = 0;
    // The palette window's frame; the null rectangle (all zero) when there is no palette.
    virtual Rect paletteFrame() const = 0;
};

// What the settings window shows and changes.
class SettingsPort {
  public:
    virtual ~SettingsPort() = default;
    virtual Preferences& preferences() = 0;
    // Its message is shown in the settings too.
    virtual MeasurementSession& session() = 0;
    // The page shown, kept across openings.
    virtual const std::string& settingsSection() const = 0;
    virtual void setSettingsSection(std::string section) = 0;
    virtual Signal<>& settingsSectionChanges() = 0;
    // The global shortcut is let go while a new one is recorded.
    virtual void suspendShortcut() = 0;
    virtual void resumeShortcut() = 0;
    virtual void toggleActivation() = 0;
    virtual std::weak_ptr<SettingsPort> weakSettingsPort() = 0;
};

class SettingsPresenting {
  public:
    virtual ~SettingsPresenting() = default;
    virtual bool hasAnchor() const = 0;
    virtual bool isShown() const = 0;
    virtual void show(SettingsPort& port) = 0;
    virtual void close() = 0;
};

}  // namespace kalbex
