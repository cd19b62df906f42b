#pragma once

// What the Wayland session does without: a global shortcut (the compositor's own key binding runs
// `kalbex --activate`), the design-tool context (its accessibility tree and the frontmost window
// are X11's), reference images (Qt windows that cannot be placed over the overlays), and the
// frontmost program (the compositor gives the focus back when the overlays let the keys go).

#include <functional>
#include <memory>
#include <optional>

#include "controller/ImageOverlayControlling.h"
#include "overlay/wayland/WaylandOverlayInput.h"
#include "overlay/wayland/WaylandOverlayPresenter.h"
#include "platform/Services.h"

namespace kalbex {

class CompositorShortcut : public ShortcutRegistering {
  public:
    // The compositor's binding does the work: nothing to register, nothing refused.
    bool registerHotKey(std::uint16_t, std::uint32_t, std::function<void()>) override { return true; }
    void unregister() override {}
};

class NoDesignToolContext : public FigmaContextProviding {
  public:
    void context(std::vector<CapturedDisplay>, std::stop_token,
                 std::function<void(FigmaContextResult)> completion) override {
        completion({std::nullopt, "Screen pixels"});
    }
};

class NoImageOverlays : public ImageOverlayControlling {
  public:
    void setEditing(bool) override {}
    void deleteSelected() override {}
    void pasteImage() override {}
};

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
    void setController(std::weak_ptr<AppController> controller) { controller_ = std::move(controller); }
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
    std::weak_ptr<AppController> controller_;
};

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
