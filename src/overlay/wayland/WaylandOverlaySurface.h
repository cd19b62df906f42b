#pragma once

#include <QObject>
#include <QRegion>
#include <functional>
#include <memory>
#include <vector>

#include "controller/OverlayViewPorts.h"
#include "core/DisplayGeometry.h"
#include "overlay/qt/OffscreenOverlay.h"
#include "overlay/wayland/WaylandOverlayRole.h"
#include "platform/wayland/WaylandOwned.h"

struct wl_callback;
struct wl_output;
struct wl_surface;

struct wl_callback_listener;
struct wp_fractional_scale_v1;
struct wp_fractional_scale_v1_listener;
struct wp_viewport;

namespace kalbex {

class WaylandConnection;
class WaylandShmBuffer;

// Shared-memory buffers a surface no longer needs, for the next surface of the same size: a pass
// shows fresh surfaces, and making and first touching the memory of a 4K buffer is not free.
using WaylandBufferPool = std::vector<std::unique_ptr<WaylandShmBuffer>>;

// The overlay of one output as a surface of our own connection in the overlay role the desktop
// offers (a layer surface on wlroots). It shows an OffscreenOverlay in shared-memory buffers, paints
// only what the view reported, at most once per frame the compositor asks for. Where the compositor
// offers fractional scales and viewports the buffers have the output's exact (preferred) scale, one
// buffer pixel to a physical pixel; elsewhere they have the next whole scale, which the compositor
// shrinks onto a fractionally scaled output, and the view is told which buffer pixels show.
class WaylandOverlaySurface {
  public:
    WaylandOverlaySurface(WaylandConnection& connection, const WaylandOverlayRoleMaking& role,
                          wl_output* output, const DisplayGeometry& geometry,
                          std::weak_ptr<OverlayViewPort> controller, OverlayViewHost host, QPointF qtOrigin,
                          std::shared_ptr<WaylandBufferPool> pool = {});
    ~WaylandOverlaySurface();
    WaylandOverlaySurface(const WaylandOverlaySurface&) = delete;
    WaylandOverlaySurface& operator=(const WaylandOverlaySurface&) = delete;

    OffscreenOverlay& overlay() { return overlay_; }
    const DisplayGeometry& geometry() const { return overlay_.geometry(); }
    wl_surface* surface() const { return surface_.get(); }
    // The compositor took the surface away (its output went).
    bool closed() const { return closed_; }
    // Whether the compositor has shown the first painted buffer.
    bool shown() const { return shown_; }

    // Takes the pointer and, with `keyboard`, the keys (exclusively), or lets both through to the
    // windows below while it stays drawn.
    void setInput(bool pointer, bool keyboard);
    bool takesPointer() const { return pointer_; }

    // Paints what is damaged now, without waiting for the compositor's next frame.
    void paintNow();
    // Called once, after the compositor showed the next painted buffer.
    void afterNextFrame(std::function<void()> then) { afterFrame_ = std::move(then); }

    // Shows a transparent buffer instead of the view until reveal(): mapped and taking the pointer
    // before the screen is copied, with nothing in the copy.
    void stayBlank() { blank_ = true; }
    bool blank() const { return blank_; }
    void reveal();
    // Commits the buffer shown now again and calls `then` once the compositor has drawn a frame
    // after it: the requests sent before this one (a cursor change) are in that frame.
    void afterAnotherFrame(std::function<void()> then);

  private:
    struct Buffer;
    static const ::wl_callback_listener frameListener;
    static const ::wl_callback_listener redrawListener;
    static const ::wp_fractional_scale_v1_listener fractionalListener;

    void schedule();
    void paint();
    void show(Buffer* buffer, const QRegion& damage);
    Buffer* freeBuffer();
    void commitInput();
    // Buffers of another scale from now on: the ones made so far go to the pool.
    void setScale(double scale);
    // Tells the view how the buffer's pixels show on the output.
    void describeBuffer();
    void retireBuffers();
    QSize bufferSize() const;
    // The buffer pixels under a rectangle of the view, rounded out.
    QRect toBuffer(const QRect& rect) const;

    WaylandConnection& connection_;
    std::shared_ptr<WaylandBufferPool> pool_;
    OffscreenOverlay overlay_;
    QObject context_;
    double scale_ = 1;  // buffer pixels per point: whole unless a viewport shows the buffer
    wayland::Owned<wl_surface> surface_;
    wayland::Owned<wp_viewport> viewport_;
    wayland::Owned<wp_fractional_scale_v1> fractionalScale_;
    std::unique_ptr<WaylandOverlayRole> role_;
    wayland::Owned<wl_callback> frame_;
    wayland::Owned<wl_callback> redraw_;
    std::vector<std::unique_ptr<Buffer>> buffers_;
    Buffer* lastShown_ = nullptr;  // the one attached last
    bool configured_ = false;
    bool closed_ = false;
    bool shown_ = false;
    bool scheduled_ = false;
    bool pointer_ = true;
    bool keyboard_ = true;
    bool blank_ = false;
    std::function<void()> afterFrame_;
    std::function<void()> afterRedraw_;
};

}  // namespace kalbex
