#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

#include "core/DisplayGeometry.h"
#include "images/ImageOverlayWindowing.h"
#include "overlay/wayland/WaylandOverlayInput.h"
#include "overlay/wayland/WaylandOverlayRole.h"

struct wl_output;
struct wl_surface;

namespace kalbex {

class StandardPresentationAnimator;
class WaylandConnection;
class WaylandImageDragSurface;
class WaylandImageLayer;
class WaylandImageToolbar;
class WaylandImageWindow;

// The reference images and their toolbar as subsurfaces of an image layer on each output (see
// WaylandImageLayer), stacked among themselves in the order the images were brought to the front,
// the toolbar on top. Main thread only.
class WaylandImageOverlayWindowing : public ImageOverlayWindowing {
  public:
    struct Desktop {
        std::function<std::vector<DisplayGeometry>()> displays;
        // The output a display is on; null when it is gone.
        std::function<wl_output*(const DisplayGeometry&)> output;
        // Where the pointer is, or was last seen.
        std::function<std::optional<Point>()> pointer;
        std::function<bool()> reduceMotion;
    };

    // `role` makes each image layer a surface over its output.
    WaylandImageOverlayWindowing(WaylandConnection& connection, WaylandOverlayRoleMaking role,
                                 Desktop desktop, StandardPresentationAnimator& animator);
    ~WaylandImageOverlayWindowing() override;
    WaylandImageOverlayWindowing(const WaylandImageOverlayWindowing&) = delete;
    WaylandImageOverlayWindowing& operator=(const WaylandImageOverlayWindowing&) = delete;

    std::vector<ImageScreen> screens() const override;
    std::optional<Point> pointer() const override;
    bool reduceMotion() const override { return desktop_.reduceMotion && desktop_.reduceMotion(); }
    std::unique_ptr<OverlayImageWindow> makeImageWindow(std::shared_ptr<const OverlayImage> image, Rect frame,
                                                        bool ignoresMouse,
                                                        ImageViewCallbacks callbacks) override;
    std::unique_ptr<ImageToolbarWindow> makeToolbar(ImageOverlayController& controller) override;

    // The image or the toolbar a surface of ours shows; null for any other surface.
    WaylandOverlayInput::PointerTarget* targetOf(wl_surface* surface) const;
    // The outputs changed: each gets a layer, and what was on one that went moves to the one now
    // under it.
    void displaysChanged();

    // The shown images, bottom to top.
    std::vector<WaylandImageWindow*> shownImages() const;
    const std::vector<std::unique_ptr<WaylandImageLayer>>& layers() const { return layers_; }
    WaylandImageToolbar* toolbar() const { return toolbar_; }

  private:
    WaylandImageLayer* layerAt(const Rect& frame) const;
    void broughtToFront(WaylandImageWindow& window);
    void dragStarted(WaylandImageWindow& window);
    void dragEnded();

    WaylandConnection& connection_;
    WaylandOverlayRoleMaking role_;
    Desktop desktop_;
    StandardPresentationAnimator& animator_;
    std::vector<std::unique_ptr<WaylandImageLayer>> layers_;
    // Every image window made and not yet gone, bottom to top.
    std::vector<WaylandImageWindow*> images_;
    WaylandImageToolbar* toolbar_ = nullptr;
    // While an image is dragged: it, and the surfaces that take the pointer over every output.
    WaylandImageWindow* dragged_ = nullptr;
    std::vector<std::unique_ptr<WaylandImageDragSurface>> dragSurfaces_;
    // The layer the toolbar's surface was last put on.
    WaylandImageLayer* toolbarLayer_ = nullptr;
    std::size_t outputsConnection_ = 0;
    QObject context_;
};

}  // namespace kalbex
