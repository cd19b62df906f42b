#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "images/ImageOverlayWindowing.h"
#include "images/qt/ImageOverlayToolbar.h"
#include "overlay/wayland/WaylandPanelSurface.h"

namespace kalbex {

class ImageOverlayController;
class WaylandConnection;

// The images' toolbar as a subsurface of the image layer of its output: the same toolbar as on
// X11, hosted in a floating panel that a panel surface draws off screen and hands the pointer to.
class WaylandImageToolbar : public ImageToolbarWindow {
  public:
    WaylandImageToolbar(WaylandConnection& connection, ImageOverlayController& controller,
                        StandardPresentationAnimator& animator, std::function<bool()> reduceMotion,
                        WaylandOverlayAt layerAt);
    ~WaylandImageToolbar() override;
    WaylandImageToolbar(const WaylandImageToolbar&) = delete;
    WaylandImageToolbar& operator=(const WaylandImageToolbar&) = delete;

    const OverlayImageWindow* parent() const override { return parent_; }
    void attach(OverlayImageWindow& parent) override { parent_ = &parent; }
    void detachFromImage() override { parent_ = nullptr; }
    void setOrigin(Point origin) override;
    void setIgnoresMouse(bool ignores) override;
    void orderFront() override;
    void orderOut() override;

    // The image it is attached to moved by so many points.
    void moveBy(double dx, double dy);
    WaylandPanelSurface& surface() const { return *surface_; }
    void setGone(std::function<void()> gone) { gone_ = std::move(gone); }
    ImageOverlayToolbar& toolbar() const { return *toolbar_; }

  private:
    class Panel;

    ImageOverlayController& controller_;
    std::unique_ptr<Panel> panel_;
    ImageOverlayToolbar* toolbar_;
    std::unique_ptr<WaylandPanelSurface> surface_;
    const OverlayImageWindow* parent_ = nullptr;
    Point origin_;
    std::vector<std::size_t> connections_;
    std::function<void()> gone_;
};

}  // namespace kalbex
