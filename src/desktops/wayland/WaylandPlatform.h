#pragma once

#include <memory>

#include "core/MainQueue.h"
#include "platform/Platform.h"

namespace kalbex {

class OverlayClearingCapture;
class WaylandConnection;
class WaylandForeignToplevels;

// Kalbex on a Wayland compositor, composed from what the compositor offers: the overlays as layer
// surfaces, the screen copied with wlr-screencopy, pointer warps through a virtual pointer, the
// clipboard through data control where offered. The compositor's own key binding runs
// `kalbex --activate` in place of a global shortcut.
class WaylandPlatform final : public Platform {
  public:
    explicit WaylandPlatform(MainQueue& mainQueue);
    ~WaylandPlatform() override;

    PlatformFamily family() const override { return PlatformFamily::wayland; }
    std::string missing() const override;
    void makeServices(AppControllerParts& parts) override;
    void controllerMade(const std::shared_ptr<PresenterPort>& controller) override;
    // Nothing is prepared: each pass shows fresh layer surfaces.
    void prepareFirstPass(PresenterPort&) override {}
    // Qt's windows never have the keys during a pass: our overlays have them.
    bool focusOnAnotherProgram() const override { return false; }
    // A client cannot place its windows, and a popup without a parent is shown as any other window
    // (tiled, on sway): the settings are a window of their own.
    SettingsForm settingsForm() const override { return SettingsForm::window; }

  private:
    MainQueue& mainQueue_;
    // The overlays, the capture and the clipboard use a connection of our own: Qt's never gets the
    // keys while our overlays have them, and has no layer surfaces.
    std::unique_ptr<WaylandConnection> connection_;
    // The compositor's list of windows, for the design tool; null where it offers none.
    std::unique_ptr<WaylandForeignToplevels> toplevels_;
    std::weak_ptr<OverlayClearingCapture> clearingCapture_;
};

}  // namespace kalbex
