#pragma once

#include <memory>

#include "core/DisplayGeometry.h"
#include "overlay/wayland/WaylandOverlayRole.h"
#include "platform/wayland/WaylandOwned.h"

struct wl_output;
struct wl_surface;

namespace kalbex {

class WaylandConnection;
class WaylandShmBuffer;

// The surface of one output that the reference images and their toolbar are subsurfaces of: one
// transparent pixel at the output's top-left corner in the overlay role, taking no input. Made when
// the program starts, it is older than every pass's overlays, which a compositor that stacks newer
// surfaces of a layer below older ones (sway) then shows beneath the images, as on X11. Subsurfaces
// may lie anywhere on the output; their order among themselves is ours. Main thread only.
class WaylandImageLayer {
  public:
    WaylandImageLayer(WaylandConnection& connection, const WaylandOverlayRoleMaking& role, wl_output* output,
                      const DisplayGeometry& display);
    ~WaylandImageLayer();
    WaylandImageLayer(const WaylandImageLayer&) = delete;
    WaylandImageLayer& operator=(const WaylandImageLayer&) = delete;

    wl_surface* surface() const { return surface_.get(); }
    const DisplayGeometry& display() const { return display_; }
    // The compositor took it away (its output went).
    bool closed() const { return closed_; }
    // Applies what subsurfaces changed of their parent's state: their positions and order.
    void commit();

  private:
    void configured();

    WaylandConnection& connection_;
    DisplayGeometry display_;
    wayland::Owned<wl_surface> surface_;
    std::unique_ptr<WaylandOverlayRole> role_;
    std::unique_ptr<WaylandShmBuffer> pixel_;
    bool closed_ = false;
};

}  // namespace kalbex
