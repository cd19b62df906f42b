/*
 * Gives a wl_surface the layer-surface role and passes the compositor's two events, configure and
 * closed, on to the owner's callbacks. The constructor creates the role, attaches the listener and
 * requests size, anchors and keyboard, but does not commit; those requests take effect when the
 * surface is next committed. The compositor then answers with a configure, which is acknowledged
 * here before the owner hears of it.
 */
#include "overlay/wayland/WaylandLayerShellRole.h"

#include <wayland-client.h>

#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace kalbex {

namespace {

// Up to version 3 of the layer shell, keyboard interactivity is a yes or no: yes takes the keys
// exclusively.
constexpr std::uint32_t keyboardNone = 0;
constexpr std::uint32_t keyboardExclusive = 1;

}  // namespace

const zwlr_layer_surface_v1_listener WaylandLayerShellRole::listener = {
    .configure =
        [](void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t, std::uint32_t) {
            auto* self = static_cast<WaylandLayerShellRole*>(data);
            // Acknowledged before the callback, since the owner may draw and commit from inside
            // it, and a commit that answers a configure must follow its acknowledgement. The
            // suggested width and height are not passed on.
            zwlr_layer_surface_v1_ack_configure(layer, serial);
            if (self->events_.configured) {
                self->events_.configured();
            }
        },
    .closed =
        [](void* data, zwlr_layer_surface_v1*) {
            auto* self = static_cast<WaylandLayerShellRole*>(data);
            if (self->events_.closed) {
                self->events_.closed();
            }
        },
};

WaylandLayerShellRole::WaylandLayerShellRole(zwlr_layer_shell_v1* shell, wl_surface* surface,
                                             wl_output* output, Events events)
    : events_(std::move(events)) {
    layer_.reset(zwlr_layer_shell_v1_get_layer_surface(shell, surface, output,
                                                       ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "kalbex-overlay"));
    // The listener holds the address of this object, so the role can be neither copied nor moved.
    // It is attached before any commit, so the first configure cannot be missed.
    zwlr_layer_surface_v1_add_listener(layer_.get(), &listener, this);
    zwlr_layer_surface_v1_set_anchor(
        layer_.get(), ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                          ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // 0 x 0 with every edge anchored: the output's size. Over panels, not moved by them.
    zwlr_layer_surface_v1_set_size(layer_.get(), 0, 0);
    zwlr_layer_surface_v1_set_exclusive_zone(layer_.get(), -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer_.get(), keyboardExclusive);
}

// Pending state like the rest of the role: the change applies with the surface's next commit,
// which is not made here.
void WaylandLayerShellRole::setKeyboard(bool exclusive) {
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer_.get(),
                                                     exclusive ? keyboardExclusive : keyboardNone);
}

WaylandOverlayRoleMaking WaylandLayerShellRole::maker(zwlr_layer_shell_v1* shell) {
    return [shell](wl_surface* surface, wl_output* output,
                   Events events) -> std::unique_ptr<WaylandOverlayRole> {
        return std::make_unique<WaylandLayerShellRole>(shell, surface, output, std::move(events));
    };
}

}  // namespace kalbex
