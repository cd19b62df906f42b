/*
 * Holds an output's image layer: a surface that lets the pointer through and shows one transparent
 * pixel, so that it can carry other surfaces. The constructor commits it empty, and the role's
 * configure callback then attaches the pixel and commits again.
 */
#include "images/wayland/WaylandImageLayer.h"

#include <wayland-client.h>

#include <cstring>

#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandShmBuffer.h"

namespace kalbex {

WaylandImageLayer::WaylandImageLayer(WaylandConnection& connection, const WaylandOverlayRoleMaking& role,
                                     wl_output* output, const DisplayGeometry& display)
    : connection_(connection), display_(display) {
    surface_.reset(wl_compositor_create_surface(connection.compositor()));
    // An empty input region, so the pointer reaches whatever lies below. The surface keeps its own
    // copy, and the region can be destroyed at once.
    wl_region* none = wl_compositor_create_region(connection.compositor());
    wl_surface_set_input_region(surface_.get(), none);
    wl_region_destroy(none);
    role_ = role(surface_.get(), output, {[this] { configured(); }, [this] { closed_ = true; }});
    role_->setKeyboard(false);
    wl_surface_commit(surface_.get());
    connection_.flush();
}

WaylandImageLayer::~WaylandImageLayer() {
    // The role is destroyed before the surface it was given to.
    role_.reset();
    surface_.reset();
    // The pixel after the surface: the compositor may hold it until then.
    pixel_.reset();
    connection_.flush();
}

void WaylandImageLayer::configured() {
    // Only the first configure makes the pixel; later ones just commit. If making it fails,
    // nothing is committed and the next configure tries again.
    if (!pixel_) {
        pixel_ = WaylandShmBuffer::create(connection_.shm(), 1, 1, 4, WL_SHM_FORMAT_ARGB8888);
        if (!pixel_) {
            return;
        }
        std::memset(pixel_->data(), 0, 4);
        // Shown the whole time: the compositor may keep it.
        wl_surface_attach(surface_.get(), pixel_->buffer(), 0, 0);
        wl_surface_damage_buffer(surface_.get(), 0, 0, 1, 1);
    }
    commit();
}

void WaylandImageLayer::commit() {
    wl_surface_commit(surface_.get());
    connection_.flush();
}

}  // namespace kalbex
