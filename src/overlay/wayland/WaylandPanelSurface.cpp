#include "overlay/wayland/WaylandPanelSurface.h"

#include <wayland-client.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <cstring>

#include "overlay/DownscaledPixels.h"
#include "platform/qt/QtCoordinates.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandShmBuffer.h"
#include "viewporter-client-protocol.h"

namespace kalbex {

namespace {

using namespace std::chrono_literals;

// Longer than the reveal (0.32 s), the highlight's move and the rolling digits, with the turn of
// the loop a reveal waits for.
constexpr auto settleTime = 700ms;
constexpr auto frameInterval = 16ms;

// A tool tip is a window of Qt's own, which would open as an application window: none is shown.
class NoToolTips : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::ToolTip; }
};

}  // namespace

struct WaylandPanelSurface::Buffer {
    std::unique_ptr<WaylandShmBuffer> shm;
    QImage image;
};

WaylandPanelSurface::WaylandPanelSurface(WaylandConnection& connection,
                                         std::function<wl_subcompositor*()> subcompositor,
                                         FloatingPanel& panel, WaylandOverlayAt overlayAt)
    : connection_(connection),
      subcompositor_(std::move(subcompositor)),
      panel_(panel),
      overlayAt_(std::move(overlayAt)) {
    auto* filter = new NoToolTips(&panel_);
    panel_.installEventFilter(filter);
    for (QWidget* child : panel_.findChildren<QWidget*>()) {
        child->installEventFilter(filter);
    }
    ticker_.setInterval(frameInterval);
    QObject::connect(&ticker_, &QTimer::timeout, [this] {
        paint();
        if (std::chrono::steady_clock::now() >= settled_) {
            ticker_.stop();
        }
    });
}

WaylandPanelSurface::~WaylandPanelSurface() {
    // The panel's logic, which its widget's hover calls into, is already gone (a surface goes before
    // its widget): as a Qt window that closes, it tells the widget of no leave.
    hovered_ = false;
    destroy();
}

void WaylandPanelSurface::place(const Rect& frame) {
    panel_.place(frame);
    if (frame == frame_) {
        return;
    }
    const bool sameSize = frame.size() == frame_.size();
    frame_ = frame;
    if (!surface_) {
        return;
    }
    // Moved over the same surface (a toolbar following its image): only its place changes.
    auto overlay = sameSize && overlayAt_ ? overlayAt_(frame_) : std::nullopt;
    if (overlay && overlay->first == parent_) {
        position(*overlay);
        return;
    }
    create();
}

void WaylandPanelSurface::position(const std::pair<wl_surface*, DisplayGeometry>& overlay) {
    const DisplayGeometry& display = overlay.second;
    // Where the panel's logic placed it, from the display's top left corner (global y is up).
    wl_subsurface_set_position(subsurface_.get(), int(std::lround(frame_.minX() - display.frame.minX())),
                               int(std::lround(display.frame.maxY() - frame_.maxY())));
    // The position is the overlay's state: it applies with the overlay's next commit.
    wl_surface_commit(overlay.first);
    connection_.flush();
}

void WaylandPanelSurface::setAcceptsMouse(bool accepts) {
    panel_.setAcceptsMouse(accepts);
    if (accepts != acceptsMouse_) {
        acceptsMouse_ = accepts;
        if (surface_) {
            commitInput();
        }
    }
}

void WaylandPanelSurface::orderFront() {
    if (!surface_) {
        create();
    }
    changed();
}

void WaylandPanelSurface::orderOut() {
    destroy();
}

void WaylandPanelSurface::setRevealed(bool revealed) {
    panel_.setRevealed(revealed);
    changed();
}

void WaylandPanelSurface::raise() {
    if (surface_) {
        create();
    }
}

void WaylandPanelSurface::changed() {
    settled_ = std::chrono::steady_clock::now() + settleTime;
    if (surface_ && !ticker_.isActive()) {
        ticker_.start();
    }
}

void WaylandPanelSurface::create() {
    destroy();
    auto overlay = overlayAt_ ? overlayAt_(frame_) : std::nullopt;
    wl_subcompositor* subcompositor = subcompositor_ ? subcompositor_() : nullptr;
    if (!overlay || !subcompositor || frame_.width <= 0 || frame_.height <= 0) {
        return;
    }
    const DisplayGeometry& display = overlay->second;
    surface_.reset(wl_compositor_create_surface(connection_.compositor()));
    // As the overlay below it: through a viewport at the output's own scale where it can be, so that
    // the compositor does not shrink the text by nearest sampling.
    if (connection_.fractionalScaleManager() && connection_.viewporter()) {
        scale_ = display.scaleX();
        viewport_.reset(wp_viewporter_get_viewport(connection_.viewporter(), surface_.get()));
        wp_viewport_set_destination(viewport_.get(), panel_.width(), panel_.height());
    } else {
        scale_ = wholeBufferScale(display.scaleX());
        wl_surface_set_buffer_scale(surface_.get(), int(scale_));
    }
    subsurface_.reset(wl_subcompositor_get_subsurface(subcompositor, surface_.get(), overlay->first));
    parent_ = overlay->first;
    // Its own buffers show as they come, not with the overlay's next frame.
    wl_subsurface_set_desync(subsurface_.get());
    commitInput();
    position(*overlay);
    paint();
    changed();
}

void WaylandPanelSurface::destroy() {
    if (hovered_) {
        pointerLeft();
    }
    ticker_.stop();
    viewport_.reset();
    subsurface_.reset();
    parent_ = nullptr;
    if (surface_) {
        surface_.reset();
        connection_.flush();
    }
    // Buffers after the surface: the compositor may hold the last one until then.
    buffers_.clear();
    shown_ = {};
}

void WaylandPanelSurface::commitInput() {
    wl_region* region = wl_compositor_create_region(connection_.compositor());
    if (acceptsMouse_) {
        wl_region_add(region, 0, 0, panel_.width(), panel_.height());
    }
    // Elsewhere the overlay keeps the pointer.
    wl_surface_set_input_region(surface_.get(), region);
    wl_region_destroy(region);
    wl_surface_commit(surface_.get());
    connection_.flush();
}

void WaylandPanelSurface::paint() {
    if (!surface_) {
        return;
    }
    const QSize pixels(int(std::lround(panel_.width() * scale_)), int(std::lround(panel_.height() * scale_)));
    if (scratch_.size() != pixels) {
        scratch_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        scratch_.setDevicePixelRatio(scale_);
    }
    scratch_.fill(Qt::transparent);
    panel_.render(&scratch_, QPoint(), QRegion(), QWidget::DrawChildren);
    if (scratch_ == shown_) {
        return;
    }
    Buffer* buffer = nullptr;
    for (const auto& b : buffers_) {
        if (!b->shm->busy() && b->image.size() == pixels) {
            buffer = b.get();
            break;
        }
    }
    if (!buffer) {
        if (buffers_.size() >= 3) {
            return;  // the next tick paints
        }
        auto made = std::make_unique<Buffer>();
        made->shm = WaylandShmBuffer::create(connection_.shm(), pixels.width(), pixels.height(),
                                             pixels.width() * 4, WL_SHM_FORMAT_ARGB8888);
        if (!made->shm) {
            return;
        }
        made->shm->onReleased({});
        made->image = QImage(made->shm->data(), pixels.width(), pixels.height(), made->shm->stride(),
                             QImage::Format_ARGB32_Premultiplied);
        buffers_.push_back(std::move(made));
        buffer = buffers_.back().get();
    }
    for (int y = 0; y < pixels.height(); ++y) {
        std::memcpy(buffer->image.scanLine(y), scratch_.constScanLine(y), std::size_t(pixels.width()) * 4);
    }
    shown_ = scratch_.copy();
    buffer->shm->setBusy();
    wl_surface_attach(surface_.get(), buffer->shm->buffer(), 0, 0);
    wl_surface_damage_buffer(surface_.get(), 0, 0, pixels.width(), pixels.height());
    wl_surface_commit(surface_.get());
    connection_.flush();
    // Still changing: keep rendering a while longer.
    changed();
}

QWidget* WaylandPanelSurface::childUnder(QPointF at) const {
    QWidget* child = panel_.childAt(at.toPoint());
    return child ? child : &panel_;
}

void WaylandPanelSurface::pointerEntered(QPointF at) {
    hovered_ = true;
    QEnterEvent enter(at, at, at);
    QApplication::sendEvent(&panel_, &enter);
    pointerMoved(at, Qt::NoButton);
}

void WaylandPanelSurface::pointerMoved(QPointF at, Qt::MouseButtons buttons) {
    QWidget* target = pressed_ ? pressed_.data() : childUnder(at);
    const QPointF local = target->mapFrom(&panel_, at);
    QMouseEvent event(QEvent::MouseMove, local, at, Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
    changed();
}

void WaylandPanelSurface::pointerButton(QPointF at, Qt::MouseButton button, bool pressed,
                                        Qt::MouseButtons buttons) {
    QWidget* target = pressed_ ? pressed_.data() : childUnder(at);
    if (pressed && !pressed_) {
        pressed_ = target;
    } else if (!pressed && buttons == Qt::NoButton) {
        pressed_ = nullptr;
    }
    const QPointF local = target->mapFrom(&panel_, at);
    QMouseEvent event(pressed ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, local, at, button,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
    changed();
}

void WaylandPanelSurface::pointerLeft() {
    pressed_ = nullptr;
    hovered_ = false;
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&panel_, &leave);
    changed();
}

}  // namespace kalbex
