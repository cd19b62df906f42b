#pragma once

#include "overlay/wayland/WaylandOverlayRole.h"
#include "platform/wayland/WaylandOwned.h"

struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct zwlr_layer_surface_v1_listener;

namespace kalbex {

// The overlay as a layer surface (wlr-layer-shell): on the overlay layer, anchored to every edge with
// the output's size, over exclusive zones.
class WaylandLayerShellRole final : public WaylandOverlayRole {
  public:
    WaylandLayerShellRole(zwlr_layer_shell_v1* shell, wl_surface* surface, wl_output* output, Events events);
    WaylandLayerShellRole(const WaylandLayerShellRole&) = delete;
    WaylandLayerShellRole& operator=(const WaylandLayerShellRole&) = delete;

    void setKeyboard(bool exclusive) override;

    // Makes the role with `shell`, which outlives what is made.
    static WaylandOverlayRoleMaking maker(zwlr_layer_shell_v1* shell);

  private:
    static const ::zwlr_layer_surface_v1_listener listener;

    wayland::Owned<zwlr_layer_surface_v1> layer_;
    Events events_;
};

}  // namespace kalbex
