/*
 * Shows one image as a Wayland subsurface by rendering an off-screen Qt view into shared memory.
 * Pointer events, from the image's own surface or from the drag surfaces, become Qt mouse events
 * for the view; the view may then move its hidden window, and followWindow carries that move over
 * to the subsurface. A changed picture schedules a paint instead. The surface lasts from show
 * until hide or layerGone, while the hidden window keeps its geometry, so the image can be shown
 * again in the same place.
 */
#include "images/wayland/WaylandImageWindow.h"

#include <wayland-client.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <cmath>

#include "images/wayland/WaylandImageLayer.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandShmBuffer.h"

namespace kalbex {

namespace {

// The view's window lives in global points with y turned down: only differences of its positions
// matter to the view's drag.
QPoint downOrigin(const Rect& frame) {
    // The top edge becomes the origin: a frame with minY 100 and height 50 has its top at 150,
    // which gives y -150. frame() turns it back as 150 - 50 = 100.
    return {int(std::lround(frame.minX())), int(std::lround(-frame.maxY()))};
}

}  // namespace

// The image draws straight into the memory of `shm` and does not own it, so it must not outlive
// it. Members are destroyed in reverse order, which takes the image first.
struct WaylandImageWindow::Buffer {
    std::unique_ptr<WaylandShmBuffer> shm;
    QImage image;
};

WaylandImageWindow::WaylandImageWindow(WaylandConnection& connection, LayerAt layerAt, QImage image,
                                       const Rect& frame, bool ignoresMouse, ImageViewCallbacks callbacks,
                                       DraggableOverlayImageView::Environment environment)
    : connection_(connection),
      layerAt_(std::move(layerAt)),
      window_(std::make_unique<QWidget>()),
      moved_(std::move(callbacks.moved)),
      ignoresMouse_(ignoresMouse) {
    const QSize size(std::max(1, int(std::lround(frame.width))), std::max(1, int(std::lround(frame.height))));
    window_->setGeometry(QRect(downOrigin(frame), size));
    view_ = new DraggableOverlayImageView(std::move(image), std::move(environment), window_.get());
    view_->setGeometry(QRect(QPoint(), size));
    view_->select = std::move(callbacks.select);
    // The drag is reported as over before the caller's own callback runs. dragging_ is read at the
    // time of the call, as it is set only after construction.
    view_->dragEnded = [this, ended = std::move(callbacks.dragEnded)] {
        if (dragging_) {
            dragging_(false);
        }
        if (ended) {
            ended();
        }
    };
    view_->changed = [this] { schedulePaint(); };
    // Several changes within one turn of the event loop end in a single paint.
    paintSoon_.setSingleShot(true);
    QObject::connect(&paintSoon_, &QTimer::timeout, [this] { paint(); });
}

WaylandImageWindow::~WaylandImageWindow() {
    hide();
    if (gone_) {
        gone_();
    }
}

Rect WaylandImageWindow::frame() const {
    const QRect g = window_->geometry();
    return {double(g.x()), double(-g.y() - g.height()), double(g.width()), double(g.height())};
}

void WaylandImageWindow::setOpacity(double alpha) {
    view_->setAlpha(alpha);
}

void WaylandImageWindow::setIgnoresMouse(bool ignores) {
    if (ignores == ignoresMouse_) {
        return;
    }
    ignoresMouse_ = ignores;
    // While hidden only the flag is kept; show() commits the input region from it.
    if (surface_) {
        commitInput();
    }
}

void WaylandImageWindow::orderFront() {
    if (!surface_) {
        show();
    }
    if (surface_ && orderedFront_) {
        orderedFront_();
    }
}

void WaylandImageWindow::orderOut() {
    hide();
}

void WaylandImageWindow::show() {
    // Starting from hidden lets show() also move an image to another layer: everything is made
    // anew on the layer now under the frame.
    hide();
    layer_ = layerAt_ ? layerAt_(frame()) : nullptr;
    wl_subcompositor* subcompositor = connection_.subcompositor();
    if (!layer_ || !subcompositor) {
        return;
    }
    scale_ = std::max(1, int(std::lround(layer_->display().scaleX())));
    surface_.reset(wl_compositor_create_surface(connection_.compositor()));
    // The compositor divides the buffer's size by this: 600 pixels at scale 2 cover 300 points.
    wl_surface_set_buffer_scale(surface_.get(), scale_);
    subsurface_.reset(wl_subcompositor_get_subsurface(subcompositor, surface_.get(), layer_->surface()));
    // Its buffers show when they come; only its place waits for the layer's commit.
    wl_subsurface_set_desync(subsurface_.get());
    place();
    commitInput();
    paint();
}

void WaylandImageWindow::hide() {
    paintSoon_.stop();
    subsurface_.reset();
    if (surface_) {
        surface_.reset();
        if (layer_) {
            layer_->commit();
        }
        connection_.flush();
    }
    layer_ = nullptr;
    // Buffers after the surface: the compositor may hold the last one until then.
    buffers_.clear();
}

void WaylandImageWindow::layerGone(const WaylandImageLayer& layer) {
    if (layer_ == &layer) {
        // Not committed: the layer is going.
        subsurface_.reset();
        surface_.reset();
        layer_ = nullptr;
        buffers_.clear();
        // With the surface already dropped, the hide() that show() starts with finds nothing to
        // remove and does not commit the old layer.
        show();
    }
}

void WaylandImageWindow::place() {
    const QPoint origin = window_->pos();
    placed_ = origin;
    const Rect& display = layer_->display().frame;
    // Positions count from the display's top-left corner. With minX 1920 and maxY 1080, a window
    // at (2000, -1000) is placed at (80, 80).
    wl_subsurface_set_position(subsurface_.get(), int(std::lround(origin.x() - display.minX())),
                               int(std::lround(origin.y() + display.maxY())));
    layer_->commit();
}

void WaylandImageWindow::commitInput() {
    wl_region* region = wl_compositor_create_region(connection_.compositor());
    // Without a rectangle the region stays empty and the pointer passes through. The surface takes
    // a copy of the region, so it can be destroyed before the commit.
    if (!ignoresMouse_) {
        wl_region_add(region, 0, 0, window_->width(), window_->height());
    }
    wl_surface_set_input_region(surface_.get(), region);
    wl_region_destroy(region);
    wl_surface_commit(surface_.get());
    connection_.flush();
}

void WaylandImageWindow::schedulePaint() {
    if (surface_ && !paintSoon_.isActive()) {
        paintSoon_.start(0);
    }
}

void WaylandImageWindow::paint() {
    if (!surface_) {
        return;
    }
    const QSize pixels = window_->size() * scale_;
    Buffer* buffer = nullptr;
    for (const auto& b : buffers_) {
        if (!b->shm->busy() && b->image.size() == pixels) {
            buffer = b.get();
            break;
        }
    }
    if (!buffer) {
        // Idle buffers of another size are dropped, but busy ones stay, as the compositor may
        // still read them. At most two are kept; with both busy the paint is put off.
        std::erase_if(buffers_, [&](const auto& b) { return !b->shm->busy() && b->image.size() != pixels; });
        if (buffers_.size() >= 2) {
            waitingForBuffer_ = true;  // a release paints again
            return;
        }
        auto made = std::make_unique<Buffer>();
        made->shm = WaylandShmBuffer::create(connection_.shm(), pixels.width(), pixels.height(),
                                             pixels.width() * 4, WL_SHM_FORMAT_ARGB8888);
        if (!made->shm) {
            return;
        }
        made->shm->onReleased([this] {
            if (waitingForBuffer_) {
                waitingForBuffer_ = false;
                schedulePaint();
            }
        });
        made->image = QImage(made->shm->data(), pixels.width(), pixels.height(), made->shm->stride(),
                             QImage::Format_ARGB32_Premultiplied);
        // Lets the view draw in points: at ratio 2, 300 points fill 600 pixels.
        made->image.setDevicePixelRatio(scale_);
        buffers_.push_back(std::move(made));
        buffer = buffers_.back().get();
    }
    // A reused buffer still holds an earlier picture, which would show through wherever the new
    // one is transparent.
    buffer->image.fill(Qt::transparent);
    view_->render(&buffer->image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Marked before it is handed over, so that the next paint does not draw into a buffer the
    // compositor is reading.
    buffer->shm->setBusy();
    wl_surface_attach(surface_.get(), buffer->shm->buffer(), 0, 0);
    wl_surface_damage_buffer(surface_.get(), 0, 0, pixels.width(), pixels.height());
    wl_surface_commit(surface_.get());
    connection_.flush();
}

QPointF WaylandImageWindow::globalDown(QPointF local) const {
    // Counted from where the surface was last placed, since the local position is relative to
    // that.
    return QPointF(placed_) + local;
}

void WaylandImageWindow::followWindow() {
    const QPoint origin = window_->pos();
    if (!surface_ || origin == placed_) {
        return;
    }
    // Taken first, because show() and place() both overwrite placed_.
    const QPoint delta = origin - placed_;
    WaylandImageLayer* under = layerAt_ ? layerAt_(frame()) : nullptr;
    if (under && under != layer_) {
        // Its centre went onto another output: it goes onto that output's layer, in front.
        show();
        if (orderedFront_) {
            orderedFront_();
        }
    } else {
        place();
    }
    if (movedBy_) {
        // The callback takes y up, so a move of 10 points down is passed on as -10.
        movedBy_(delta.x(), -delta.y());
    }
    if (moved_) {
        moved_();
    }
}

void WaylandImageWindow::send(QEvent::Type type, QPointF global, Qt::MouseButton button,
                              Qt::MouseButtons buttons) {
    // Comparing before and after reports the start of a drag once, on the event that began it. Its
    // end is reported through the view's dragEnded.
    const bool wasDragging = view_->isDragging();
    QMouseEvent event(type, global - QPointF(window_->pos()), global, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(view_, &event);
    followWindow();
    if (!wasDragging && view_->isDragging() && dragging_) {
        dragging_(true);
    }
}

void WaylandImageWindow::pointerEntered(QPointF at) {
    pointerMoved(at, Qt::NoButton);
}

void WaylandImageWindow::pointerMoved(QPointF at, Qt::MouseButtons buttons) {
    send(QEvent::MouseMove, globalDown(at), Qt::NoButton, buttons);
}

void WaylandImageWindow::pointerButton(QPointF at, Qt::MouseButton button, bool pressed,
                                       Qt::MouseButtons buttons) {
    send(pressed ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, globalDown(at), button, buttons);
}

void WaylandImageWindow::pointerLeft() {}

void WaylandImageWindow::dragMoved(QPointF global, Qt::MouseButtons buttons) {
    // The position is already global, so placed_ is not added as it is in pointerMoved.
    send(QEvent::MouseMove, global, Qt::NoButton, buttons);
}

void WaylandImageWindow::dragButton(QPointF global, Qt::MouseButton button, bool pressed,
                                    Qt::MouseButtons buttons) {
    send(pressed ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, global, button, buttons);
}

}  // namespace kalbex
