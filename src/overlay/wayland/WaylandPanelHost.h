#pragma once

#include <memory>
#include <vector>

#include "overlay/qt/PanelHost.h"
#include "overlay/wayland/WaylandOverlayInput.h"
#include "overlay/wayland/WaylandPanelSurface.h"

struct wl_surface;

namespace kalbex {

class WaylandConnection;

// The floating panels of a Wayland pass in subsurfaces of the overlay under them: a compositor
// always blends, so they are glass. Main thread only.
class WaylandPanelHost final : public PanelHost {
  public:
    WaylandPanelHost(WaylandConnection& connection, WaylandOverlayAt overlayAt);
    ~WaylandPanelHost() override;
    WaylandPanelHost(const WaylandPanelHost&) = delete;
    WaylandPanelHost& operator=(const WaylandPanelHost&) = delete;

    bool compositing() const override { return true; }
    PanelSurface& surfaceFor(FloatingPanel& panel) override;
    bool shown(const FloatingPanel& panel) const override;
    void changed(FloatingPanel& panel) override;
    void release(FloatingPanel& panel) override;

    // Made again over the overlays now showing their places (a pass's new overlays).
    void raise();
    // The panel shown by one of our surfaces; null for any other surface.
    WaylandOverlayInput::PointerTarget* targetOf(wl_surface* surface) const;

  private:
    WaylandPanelSurface* surfaceOf(const FloatingPanel& panel) const;

    WaylandConnection& connection_;
    WaylandOverlayAt overlayAt_;
    std::vector<std::unique_ptr<WaylandPanelSurface>> surfaces_;
};

}  // namespace kalbex
