#pragma once

#include <functional>
#include <memory>

#include "controller/Presenting.h"
#include "overlay/wayland/WaylandOverlayPresenter.h"
#include "platform/Services.h"

namespace kalbex {

// The compositor's screen copy has our own surfaces in it, and on compositors that draw the pointer
// themselves the pointer too: what an earlier pass left drawn goes and the pointer is hidden before
// the screen is copied, so that neither is measured.
class OverlayClearingCapture : public ScreenCapturing {
  public:
    OverlayClearingCapture(std::shared_ptr<ScreenCapturing> capture,
                           std::weak_ptr<WaylandOverlayPresenter> presenter,
                           std::shared_ptr<DisplayDiscovering> displays)
        : capture_(std::move(capture)), presenter_(std::move(presenter)), displays_(std::move(displays)) {}
    // The controller the overlays shown for the copy belong to; the pass then shows itself on them.
    void setController(std::weak_ptr<PresenterPort> controller) { controller_ = std::move(controller); }
    void capture(std::function<void(Result<std::vector<CapturedDisplay>>)> completion) override {
        auto p = presenter_.lock();
        if (!p) {
            capture_->capture(std::move(completion));
            return;
        }
        p->hidePointerForCapture(displays_->displays(), controller_,
                                 [capture = capture_, completion = std::move(completion)]() mutable {
                                     capture->capture(std::move(completion));
                                 });
    }

  private:
    std::shared_ptr<ScreenCapturing> capture_;
    std::weak_ptr<WaylandOverlayPresenter> presenter_;
    std::shared_ptr<DisplayDiscovering> displays_;
    std::weak_ptr<PresenterPort> controller_;
};

}  // namespace kalbex
