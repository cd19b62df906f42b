#pragma once

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/DisplayGeometry.h"
#include "overlay/wayland/WaylandOverlayInput.h"
#include "panels/PanelSurface.h"
#include "panels/qt/FloatingPanel.h"
#include "platform/wayland/WaylandOwned.h"

struct wl_subcompositor;
struct wl_subsurface;
struct wl_surface;

namespace kalbex {

class WaylandConnection;

// The overlay surface showing a frame in global points, with its display; absent when none does.
using WaylandOverlayAt = std::function<std::optional<std::pair<wl_surface*, DisplayGeometry>>(const Rect&)>;

// A floating panel's widget shown in a surface of its own instead of a Qt window, which the
// compositor would treat as an application window: a subsurface of the pass's overlay on that
// display, so it is always above the overlay (sway stacks a newer layer surface below older ones on
// the same layer) while the overlay keeps the pointer everywhere else. The widget is never shown: it
// is rendered into shared-memory buffers at the output's scale (the exact one where the compositor
// shows a buffer through a viewport, else the next whole one), and the pointer over the surface is
// sent to it.
// A hidden widget's update() reaches nobody, so after anything that can change the picture
// (a call from the panel's logic, pointer input, a new value) it is rendered each frame until it
// has stayed the same for a while: the reveal, highlight and digit animations run that long.
class WaylandPanelSurface : public PanelSurface, public WaylandOverlayInput::PointerTarget {
  public:
    WaylandPanelSurface(WaylandConnection& connection, std::function<wl_subcompositor*()> subcompositor,
                        FloatingPanel& panel, WaylandOverlayAt overlayAt);
    ~WaylandPanelSurface() override;
    WaylandPanelSurface(const WaylandPanelSurface&) = delete;
    WaylandPanelSurface& operator=(const WaylandPanelSurface&) = delete;

    void place(const Rect& frame) override;
    void setAcceptsMouse(bool accepts) override;
    bool acceptsMouse() const override { return acceptsMouse_; }
    void orderFront() override;
    void orderOut() override;
    void setRevealed(bool revealed) override;

    void pointerEntered(QPointF at) override;
    void pointerMoved(QPointF at, Qt::MouseButtons buttons) override;
    void pointerButton(QPointF at, Qt::MouseButton button, bool pressed, Qt::MouseButtons buttons) override;
    void pointerLeft() override;

    wl_surface* surface() const { return surface_.get(); }
    const FloatingPanel& panel() const { return panel_; }
    bool shown() const { return surface_ != nullptr; }
    // Made again on the overlay now showing its place (a pass's new overlays).
    void raise();
    // Something outside the widget's own input changed it.
    void changed();

  private:
    struct Buffer;

    void create();
    void destroy();
    void position(const std::pair<wl_surface*, DisplayGeometry>& overlay);
    void commitInput();
    void paint();
    QWidget* childUnder(QPointF at) const;

    WaylandConnection& connection_;
    std::function<wl_subcompositor*()> subcompositor_;
    FloatingPanel& panel_;
    WaylandOverlayAt overlayAt_;
    Rect frame_;
    bool acceptsMouse_ = true;
    double scale_ = 1;  // buffer pixels per point
    wayland::Owned<wl_surface> surface_;
    wayland::Owned<wl_subsurface> subsurface_;
    wayland::Owned<wp_viewport> viewport_;
    wl_surface* parent_ = nullptr;
    std::vector<std::unique_ptr<Buffer>> buffers_;
    QImage scratch_;
    QImage shown_;
    QTimer ticker_;
    std::chrono::steady_clock::time_point settled_;
    QPointer<QWidget> pressed_;  // takes the release, as a window's grab would
    bool hovered_ = false;
};

}  // namespace kalbex
