/*
 * Lays a transparent subsurface over an image layer and passes the pointer events it gets to the
 * callbacks, with positions turned into global ones. The layer is held by reference and has to
 * outlive this object, since both creation and removal end with a commit of the layer.
 */
#include "images/wayland/WaylandImageDragSurface.h"

#include <wayland-client.h>

#include <algorithm>
#include <cmath>

#include "images/wayland/WaylandImageLayer.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandShmBuffer.h"

namespace kalbex {

WaylandImageDragSurface::WaylandImageDragSurface(WaylandConnection& connection, WaylandImageLayer& layer,
                                                 Events events)
    : connection_(connection), layer_(layer), events_(std::move(events)) {
    const Rect& frame = layer.display().frame;
    const int width = std::max(1, int(std::lround(frame.width)));
    const int height = std::max(1, int(std::lround(frame.height)));
    // One buffer pixel a point: fresh shared memory reads as zeros, which is transparent, and is
    // never written here.
    buffer_ = WaylandShmBuffer::create(connection.shm(), width, height, width * 4, WL_SHM_FORMAT_ARGB8888);
    // Without shared memory or subsurface support nothing is created, and surface() stays null.
    if (!buffer_ || !connection.subcompositor()) {
        return;
    }
    surface_.reset(wl_compositor_create_surface(connection.compositor()));
    // No input region is set, so the whole surface takes the pointer.
    subsurface_.reset(
        wl_subcompositor_get_subsurface(connection.subcompositor(), surface_.get(), layer.surface()));
    // Desynchronised, so the surface's own commit applies without waiting for the layer's.
    wl_subsurface_set_desync(subsurface_.get());
    wl_subsurface_set_position(subsurface_.get(), 0, 0);
    wl_surface_attach(surface_.get(), buffer_->buffer(), 0, 0);
    wl_surface_damage_buffer(surface_.get(), 0, 0, width, height);
    wl_surface_commit(surface_.get());
    // A new subsurface joins its parent only when the parent is committed.
    layer.commit();
}

WaylandImageDragSurface::~WaylandImageDragSurface() {
    // The role goes before its surface, and the buffer after both, once nothing shows it.
    subsurface_.reset();
    if (surface_) {
        surface_.reset();
        layer_.commit();
    }
    buffer_.reset();
    connection_.flush();
}

QPointF WaylandImageDragSurface::global(QPointF at) const {
    const Rect& frame = layer_.display().frame;
    // The frame counts y upwards, so its top edge is maxY: with minX 1920 and maxY 1080, the point
    // 10, 20 becomes 1930, -1060.
    return {frame.minX() + at.x(), -frame.maxY() + at.y()};
}

void WaylandImageDragSurface::pointerMoved(QPointF at, Qt::MouseButtons buttons) {
    if (events_.moved) {
        events_.moved(global(at), buttons);
    }
}

void WaylandImageDragSurface::pointerButton(QPointF at, Qt::MouseButton button, bool pressed,
                                            Qt::MouseButtons buttons) {
    if (events_.button) {
        events_.button(global(at), button, pressed, buttons);
    }
}

}  // namespace kalbex
