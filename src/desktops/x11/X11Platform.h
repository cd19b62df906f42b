#pragma once

#include <memory>

#include "core/MainQueue.h"
#include "platform/Platform.h"

namespace kalbex {

class DesignToolReading;
class QtImageOverlays;
class QtOverlayPresenter;
class X11Capture;
class X11CompositorWatch;
class X11DesktopEnvironment;
class X11Displays;
class X11FrontmostApplication;

// Kalbex on an X11 desktop: XShm capture with the screen rebuilt without our windows, override-
// redirect overlays, a key grab for the shortcut, pointer warps, the active window for the design
// tool, reference images as windows of their own.
class X11Platform final : public Platform {
  public:
    explicit X11Platform(MainQueue& mainQueue);
    ~X11Platform() override;

    PlatformFamily family() const override { return PlatformFamily::x11; }
    std::string missing() const override { return {}; }
    void makeServices(AppControllerParts& parts) override;
    void controllerMade(const std::shared_ptr<PresenterPort>&) override {}
    void prepareFirstPass(PresenterPort& controller) override;
    bool focusOnAnotherProgram() const override;
    SettingsForm settingsForm() const override { return SettingsForm::popupBesideTray; }

  private:
    MainQueue& mainQueue_;
    // Outlive the controller, which reads through them.
    std::shared_ptr<X11DesktopEnvironment> desktop_;
    std::unique_ptr<X11FrontmostApplication> frontmost_;
    std::unique_ptr<X11CompositorWatch> compositorWatch_;
    std::weak_ptr<X11Displays> displays_;
    std::weak_ptr<X11Capture> capture_;
    std::weak_ptr<QtOverlayPresenter> presenter_;
    std::weak_ptr<DesignToolReading> designTool_;
};

}  // namespace kalbex
