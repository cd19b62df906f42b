#pragma once

#include <memory>

#include "images/ImageOverlayController.h"
#include "images/wayland/WaylandImageOverlayWindowing.h"
#include "images/wayland/WaylandOverlayImageReader.h"
#include "panels/qt/MainPresentationScheduler.h"
#include "panels/qt/StandardPresentationAnimator.h"

namespace kalbex {

// The reference images on a Wayland compositor with the services they run on, made and owned
// together so that the services outlive the controller.
class WaylandImageOverlays {
  public:
    WaylandImageOverlays(WaylandConnection& connection, WaylandOverlayRoleMaking role,
                         WaylandImageOverlayWindowing::Desktop desktop,
                         std::weak_ptr<WaylandClipboard> clipboard, std::function<void(bool)> lendKeyboard);
    ~WaylandImageOverlays();

    ImageOverlayController& controller() { return *controller_; }
    WaylandImageOverlayWindowing& windowing() { return windowing_; }

  private:
    WaylandOverlayImageReader reader_;
    MainPresentationScheduler scheduler_;
    StandardPresentationAnimator animator_;
    WaylandImageOverlayWindowing windowing_;
    std::unique_ptr<ImageOverlayController> controller_;
};

}  // namespace kalbex
