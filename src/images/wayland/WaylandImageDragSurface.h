#pragma once

#include <QPointF>
#include <functional>
#include <memory>

#include "overlay/wayland/WaylandOverlayInput.h"
#include "platform/wayland/WaylandOwned.h"

struct wl_subsurface;
struct wl_surface;

namespace kalbex {

class WaylandConnection;
class WaylandImageLayer;
class WaylandShmBuffer;

// Takes the pointer over a whole output while an image is dragged: a transparent subsurface on top
// of the output's image layer. A compositor that gives the pointer to whatever lies under it (sway
// does for subsurfaces of layers) would otherwise take it away from an image the pointer outruns,
// and with it the release. Positions go on in global points, y down.
class WaylandImageDragSurface : public WaylandOverlayInput::PointerTarget {
  public:
    struct Events {
        std::function<void(QPointF global, Qt::MouseButtons buttons)> moved;
        std::function<void(QPointF global, Qt::MouseButton button, bool pressed, Qt::MouseButtons buttons)>
            button;
    };

    WaylandImageDragSurface(WaylandConnection& connection, WaylandImageLayer& layer, Events events);
    ~WaylandImageDragSurface() override;
    WaylandImageDragSurface(const WaylandImageDragSurface&) = delete;
    WaylandImageDragSurface& operator=(const WaylandImageDragSurface&) = delete;

    wl_surface* surface() const { return surface_.get(); }

    void pointerEntered(QPointF at) override { pointerMoved(at, Qt::NoButton); }
    void pointerMoved(QPointF at, Qt::MouseButtons buttons) override;
    void pointerButton(QPointF at, Qt::MouseButton button, bool pressed, Qt::MouseButtons buttons) override;
    void pointerLeft() override {}

  private:
    QPointF global(QPointF at) const;

    WaylandConnection& connection_;
    WaylandImageLayer& layer_;
    Events events_;
    wayland::Owned<wl_surface> surface_;
    wayland::Owned<wl_subsurface> subsurface_;
    std::unique_ptr<WaylandShmBuffer> buffer_;
};

}  // namespace kalbex
