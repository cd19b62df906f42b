#pragma once

#include <memory>
#include <optional>

#include "overlay/wayland/WaylandOverlayInput.h"
#include "overlay/wayland/WaylandOverlayPresenter.h"
#include "platform/Services.h"

namespace kalbex {

// The desktop around a Wayland pass: no capture permission to ask for (the compositor's screen copy
// needs none), and no frontmost program to remember (the compositor gives the focus back when the
// overlays let the keys go).
class WaylandDesktop : public DesktopEnvironment {
  public:
    WaylandDesktop(std::weak_ptr<WaylandOverlayPresenter> presenter,
                   std::shared_ptr<DisplayDiscovering> displays)
        : presenter_(std::move(presenter)), displays_(std::move(displays)) {}

    // Screen copies need no permission from wlroots compositors.
    bool hasScreenCapturePermission() const override { return true; }
    void requestScreenCapturePermission() override {}
    void rememberFrontmostApplication() override {}
    void restorePreviousApplication() override {}
    void activateApplication() override {}
    void setCursorHidden(bool hidden) override {
        if (auto p = presenter_.lock()) {
            p->input().setCursorHidden(hidden);
        }
    }
    // Known only while the pointer is over an overlay; otherwise where it was last seen there, or
    // the middle of the first display.
    Point mouseLocation() const override {
        if (auto p = presenter_.lock()) {
            if (auto at = p->pointerLocation()) {
                last_ = *at;
            }
        }
        if (last_) {
            return *last_;
        }
        const auto displays = displays_->displays();
        if (displays.empty()) {
            return {};
        }
        const Rect& f = displays.front().frame;
        return {f.minX() + f.width / 2, f.minY() + f.height / 2};
    }

  private:
    std::weak_ptr<WaylandOverlayPresenter> presenter_;
    std::shared_ptr<DisplayDiscovering> displays_;
    mutable std::optional<Point> last_;
};

}  // namespace kalbex
