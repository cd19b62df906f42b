#pragma once

#include <QEvent>
#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "images/ImageOverlayWindowing.h"
#include "images/qt/DraggableOverlayImageView.h"
#include "overlay/wayland/WaylandOverlayInput.h"
#include "platform/wayland/WaylandOwned.h"

struct wl_subsurface;
struct wl_surface;

namespace kalbex {

class WaylandConnection;
class WaylandImageLayer;
class WaylandShmBuffer;

// One reference image as a subsurface of the image layer of the output under its centre: the same
// view as an image window on X11, drawn off screen into shared memory at the output's scale when
// its picture changes (not on a drag, which only moves the subsurface). Takes the pointer unless it
// lets it through (an empty input region). During a drag the pointer goes to surfaces over whole
// outputs (a compositor may give it to whatever is under it once it outruns the image), which hand
// it on in global coordinates. An image dragged onto another output moves to that output's layer
// once its centre is there.
class WaylandImageWindow : public OverlayImageWindow, public WaylandOverlayInput::PointerTarget {
  public:
    // The image layer of the output under a frame's centre; null when there is none.
    using LayerAt = std::function<WaylandImageLayer*(const Rect& frame)>;

    WaylandImageWindow(WaylandConnection& connection, LayerAt layerAt, QImage image, const Rect& frame,
                       bool ignoresMouse, ImageViewCallbacks callbacks,
                       DraggableOverlayImageView::Environment environment);
    ~WaylandImageWindow() override;
    WaylandImageWindow(const WaylandImageWindow&) = delete;
    WaylandImageWindow& operator=(const WaylandImageWindow&) = delete;

    Rect frame() const override;
    void setOpacity(double alpha) override;
    void setIgnoresMouse(bool ignores) override;
    void orderFront() override;
    void orderOut() override;
    bool isDragging() const override { return view_->isDragging(); }
    void cancelDrag() override { view_->cancelDrag(); }

    void pointerEntered(QPointF at) override;
    void pointerMoved(QPointF at, Qt::MouseButtons buttons) override;
    void pointerButton(QPointF at, Qt::MouseButton button, bool pressed, Qt::MouseButtons buttons) override;
    void pointerLeft() override;

    wl_surface* surface() const { return surface_.get(); }
    wl_subsurface* subsurface() const { return subsurface_.get(); }
    WaylandImageLayer* layer() const { return layer_; }
    bool shown() const { return surface_ != nullptr; }
    bool ignoresMouse() const { return ignoresMouse_; }
    DraggableOverlayImageView& view() const { return *view_; }
    // Told whenever the image is brought to the front (to stack it), and of every move by how far
    // (an attached toolbar moves along).
    void setOrderedFront(std::function<void()> orderedFront) { orderedFront_ = std::move(orderedFront); }
    void setMovedBy(std::function<void(double dx, double dy)> movedBy) { movedBy_ = std::move(movedBy); }
    void setGone(std::function<void()> gone) { gone_ = std::move(gone); }
    // The layer it was on went: it goes onto the one now under it.
    void layerGone(const WaylandImageLayer& layer);

    // The pointer during a drag, at a global position (points, y down), from the surfaces that
    // take it meanwhile.
    void dragMoved(QPointF global, Qt::MouseButtons buttons);
    void dragButton(QPointF global, Qt::MouseButton button, bool pressed, Qt::MouseButtons buttons);
    // Told when a drag starts (true) and ends.
    void setDragging(std::function<void(bool)> dragging) { dragging_ = std::move(dragging); }

  private:
    struct Buffer;

    void show();
    void hide();
    void place();
    void commitInput();
    void schedulePaint();
    void paint();
    // The view dragged its window: the image follows.
    void followWindow();
    // A position on the surface in the view's global coordinates (points, y down).
    QPointF globalDown(QPointF local) const;
    void send(QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons buttons);

    WaylandConnection& connection_;
    LayerAt layerAt_;
    // The view's window: never shown, only moved by the view's drag and drawn into our buffers.
    std::unique_ptr<QWidget> window_;
    DraggableOverlayImageView* view_;
    std::function<void()> moved_;
    std::function<void()> orderedFront_;
    std::function<void(double, double)> movedBy_;
    std::function<void()> gone_;
    std::function<void(bool)> dragging_;
    bool ignoresMouse_;
    WaylandImageLayer* layer_ = nullptr;
    int scale_ = 1;
    wayland::Owned<wl_surface> surface_;
    wayland::Owned<wl_subsurface> subsurface_;
    QPoint placed_;  // the window's origin (points, y down) the surface was last placed at
    std::vector<std::unique_ptr<Buffer>> buffers_;
    QImage scratch_;
    QTimer paintSoon_;
    bool waitingForBuffer_ = false;
};

}  // namespace kalbex
