#pragma once

#include <functional>
#include <memory>

struct wl_output;
struct wl_surface;

namespace kalbex {

// What makes a surface the overlay of one output, covering it whole above every window: a layer
// surface where the compositor offers the layer shell; another desktop may offer something else (a
// fullscreen window). Main thread only.
class WaylandOverlayRole {
  public:
    // What the compositor tells about the surface in its role.
    struct Events {
        // It may now show buffers (each time the compositor configures it).
        std::function<void()> configured;
        // The compositor took it away (its output went).
        std::function<void()> closed;
    };

    virtual ~WaylandOverlayRole() = default;
    // Takes the keys (exclusively) or lets them through; applies with the surface's next commit.
    virtual void setKeyboard(bool exclusive) = 0;
};

// Gives `surface` the overlay role on `output`, ready for its first commit (without a buffer). The role
// goes before the surface.
using WaylandOverlayRoleMaking =
    std::function<std::unique_ptr<WaylandOverlayRole>(wl_surface*, wl_output*, WaylandOverlayRole::Events)>;

}  // namespace kalbex
