#pragma once

#include <functional>
#include <memory>

#include "images/ImageOverlayController.h"
#include "images/qt/QtImageOverlayWindowing.h"
#include "images/qt/QtOverlayImageReader.h"
#include "panels/qt/MainPresentationScheduler.h"
#include "panels/qt/StandardPresentationAnimator.h"

namespace kalbex {

// The reference images with the Qt services they run on, made and owned together so that the
// services outlive the controller.
class QtImageOverlays {
  public:
    // `compositing` tells whether a compositing manager runs now.
    explicit QtImageOverlays(std::function<bool()> compositing);
    ~QtImageOverlays();

    ImageOverlayController& controller() { return *controller_; }
    QtImageOverlayWindowing& windowing() { return windowing_; }

  private:
    QtOverlayImageReader reader_;
    MainPresentationScheduler scheduler_;
    StandardPresentationAnimator animator_;
    QtImageOverlayWindowing windowing_;
    std::unique_ptr<ImageOverlayController> controller_;
};

}  // namespace kalbex
