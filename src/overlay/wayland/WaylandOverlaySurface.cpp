#include "overlay/wayland/WaylandOverlaySurface.h"

#include <wayland-client.h>

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "fractional-scale-v1-client-protocol.h"
#include "overlay/DownscaledPixels.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandShmBuffer.h"
#include "viewporter-client-protocol.h"

namespace kalbex {

// One shared-memory buffer with a QImage over its memory. `stale` is what changed since it was last
// painted, in the view's logical coordinates.
struct WaylandOverlaySurface::Buffer {
    std::unique_ptr<WaylandShmBuffer> shm;
    QImage image;
    QRegion stale;
};

const wl_callback_listener WaylandOverlaySurface::frameListener = {
    .done =
        [](void* data, wl_callback*, std::uint32_t) {
            auto* self = static_cast<WaylandOverlaySurface*>(data);
            self->frame_.reset();
            self->shown_ = true;
            if (self->afterFrame_) {
                QTimer::singleShot(0, &self->context_, std::exchange(self->afterFrame_, {}));
            }
            if (self->overlay_.hasDamage() && !self->blank_) {
                self->paint();
            }
        },
};

const wl_callback_listener WaylandOverlaySurface::redrawListener = {
    .done =
        [](void* data, wl_callback*, std::uint32_t) {
            auto* self = static_cast<WaylandOverlaySurface*>(data);
            self->redraw_.reset();
            if (self->afterRedraw_) {
                QTimer::singleShot(0, &self->context_, std::exchange(self->afterRedraw_, {}));
            }
        },
};

const wp_fractional_scale_v1_listener WaylandOverlaySurface::fractionalListener = {
    .preferred_scale =
        [](void* data, wp_fractional_scale_v1*, std::uint32_t scale120) {
            auto* self = static_cast<WaylandOverlaySurface*>(data);
            if (scale120 > 0) {
                self->setScale(scale120 / 120.0);
            }
        },
};

WaylandOverlaySurface::WaylandOverlaySurface(WaylandConnection& connection,
                                             const WaylandOverlayRoleMaking& role, wl_output* output,
                                             const DisplayGeometry& geometry,
                                             std::weak_ptr<OverlayViewPort> controller, OverlayViewHost host,
                                             QPointF qtOrigin, std::shared_ptr<WaylandBufferPool> pool)
    : connection_(connection),
      pool_(std::move(pool)),
      overlay_(geometry, std::move(controller), std::move(host), qtOrigin, [this] { schedule(); }) {
    surface_.reset(wl_compositor_create_surface(connection.compositor()));
    const QSize logical = overlay_.size();
    if (connection.fractionalScaleManager() && connection.viewporter()) {
        // The buffer goes at the output's scale until the compositor names the one it prefers.
        scale_ = geometry.scaleX();
        viewport_.reset(wp_viewporter_get_viewport(connection.viewporter(), surface_.get()));
        wp_viewport_set_destination(viewport_.get(), logical.width(), logical.height());
        fractionalScale_.reset(wp_fractional_scale_manager_v1_get_fractional_scale(
            connection.fractionalScaleManager(), surface_.get()));
        wp_fractional_scale_v1_add_listener(fractionalScale_.get(), &fractionalListener, this);
    } else {
        const int whole = wholeBufferScale(geometry.scaleX());
        scale_ = whole;
        wl_surface_set_buffer_scale(surface_.get(), whole);
    }
    describeBuffer();
    role_ = role(surface_.get(), output,
                 {[this] {
                      if (!configured_) {
                          configured_ = true;
                          overlay_.damageAll();
                          schedule();
                      }
                  },
                  [this] { closed_ = true; }});
    // The first commit carries no buffer: the compositor answers with a configure.
    wl_surface_commit(surface_.get());
    connection_.flush();
}

WaylandOverlaySurface::~WaylandOverlaySurface() {
    frame_.reset();
    redraw_.reset();
    fractionalScale_.reset();
    viewport_.reset();
    // The role before its surface.
    role_.reset();
    surface_.reset();
    // Buffers after the surface: the compositor may still hold the last one until then.
    retireBuffers();
    connection_.flush();
}

void WaylandOverlaySurface::retireBuffers() {
    // The pool keeps a few for the next surfaces; one still held becomes free with its release.
    constexpr std::size_t kept = 4;
    for (auto& b : buffers_) {
        if (pool_ && pool_->size() < kept) {
            b->shm->onReleased({});
            pool_->push_back(std::move(b->shm));
        }
    }
    buffers_.clear();
    lastShown_ = nullptr;
}

void WaylandOverlaySurface::describeBuffer() {
    const DisplayGeometry& geometry = overlay_.geometry();
    const QSize buffer = bufferSize();
    // A whole-scale buffer of a whole-scale output needs nothing: the painter's grid is the output's.
    if (!viewport_ && buffer == QSize(geometry.pixelWidth, geometry.pixelHeight)) {
        overlay_.setDownscaled(std::nullopt);
        return;
    }
    overlay_.setDownscaled(DownscaledBuffer{{geometry.pixelWidth, buffer.width()},
                                            {geometry.pixelHeight, buffer.height()},
                                            geometry.scaleX(),
                                            geometry.scaleY(),
                                            scale_});
}

void WaylandOverlaySurface::setScale(double scale) {
    if (scale == scale_) {
        return;
    }
    scale_ = scale;
    describeBuffer();
    retireBuffers();
    overlay_.damageAll();
    schedule();
}

QSize WaylandOverlaySurface::bufferSize() const {
    const QSize logical = overlay_.size();
    return {int(std::lround(logical.width() * scale_)), int(std::lround(logical.height() * scale_))};
}

QRect WaylandOverlaySurface::toBuffer(const QRect& rect) const {
    const int left = int(std::floor(rect.x() * scale_));
    const int top = int(std::floor(rect.y() * scale_));
    const int right = int(std::ceil((rect.x() + rect.width()) * scale_));
    const int bottom = int(std::ceil((rect.y() + rect.height()) * scale_));
    return QRect(left, top, right - left, bottom - top) & QRect(QPoint(), bufferSize());
}

void WaylandOverlaySurface::setInput(bool pointer, bool keyboard) {
    if (pointer == pointer_ && keyboard == keyboard_) {
        return;
    }
    pointer_ = pointer;
    keyboard_ = keyboard;
    commitInput();
}

void WaylandOverlaySurface::commitInput() {
    if (pointer_) {
        wl_surface_set_input_region(surface_.get(), nullptr);
    } else {
        // An empty region: clicks and the pointer go to the windows below.
        wl_region* none = wl_compositor_create_region(connection_.compositor());
        wl_surface_set_input_region(surface_.get(), none);
        wl_region_destroy(none);
    }
    role_->setKeyboard(keyboard_);
    wl_surface_commit(surface_.get());
    connection_.flush();
}

void WaylandOverlaySurface::schedule() {
    // Events that come together (a motion and a frame) paint once, on the next turn of the loop.
    if (!configured_ || frame_ || scheduled_ || closed_ || (blank_ && lastShown_)) {
        return;
    }
    scheduled_ = true;
    QTimer::singleShot(0, &context_, [this] {
        scheduled_ = false;
        if (!frame_) {
            paint();
        }
    });
}

void WaylandOverlaySurface::reveal() {
    if (!blank_) {
        return;
    }
    blank_ = false;
    overlay_.damageAll();
    schedule();
}

void WaylandOverlaySurface::afterAnotherFrame(std::function<void()> then) {
    if (!lastShown_ || closed_) {
        then();
        return;
    }
    afterRedraw_ = std::move(then);
    redraw_.reset();
    // A damaged pixel makes the compositor draw the output again even where the change before this
    // (a hidden hardware cursor) needs no drawing: one frame, not a wait for the next damage.
    lastShown_->shm->setBusy();
    wl_surface_attach(surface_.get(), lastShown_->shm->buffer(), 0, 0);
    wl_surface_damage_buffer(surface_.get(), 0, 0, 1, 1);
    redraw_.reset(wl_surface_frame(surface_.get()));
    wl_callback_add_listener(redraw_.get(), &redrawListener, this);
    wl_surface_commit(surface_.get());
    connection_.flush();
}

void WaylandOverlaySurface::paintNow() {
    if (configured_ && !closed_ && !blank_ && overlay_.hasDamage()) {
        paint();
    }
}

WaylandOverlaySurface::Buffer* WaylandOverlaySurface::freeBuffer() {
    for (const auto& b : buffers_) {
        if (!b->shm->busy()) {
            return b.get();
        }
    }
    // Two are enough: one the compositor shows, one painted. A third only while both are held.
    if (buffers_.size() >= 3) {
        return nullptr;
    }
    const QSize pixels = bufferSize();
    auto made = std::make_unique<Buffer>();
    if (pool_) {
        auto spare = std::find_if(pool_->begin(), pool_->end(), [&](const auto& b) {
            return !b->busy() && b->width() == pixels.width() && b->height() == pixels.height();
        });
        if (spare != pool_->end()) {
            made->shm = std::move(*spare);
            pool_->erase(spare);
        }
    }
    if (!made->shm) {
        made->shm = WaylandShmBuffer::create(connection_.shm(), pixels.width(), pixels.height(),
                                             pixels.width() * 4, WL_SHM_FORMAT_ARGB8888);
    }
    if (!made->shm) {
        return nullptr;
    }
    made->shm->onReleased([this] {
        // A paint that found every buffer held waits for this one.
        if (overlay_.hasDamage()) {
            schedule();
        }
    });
    // ARGB8888 is premultiplied, in the machine's byte order: Qt's ARGB32_Premultiplied.
    made->image = QImage(made->shm->data(), pixels.width(), pixels.height(), made->shm->stride(),
                         QImage::Format_ARGB32_Premultiplied);
    made->image.setDevicePixelRatio(scale_);
    // A fresh buffer holds nothing yet.
    made->stale = QRegion(QRect(QPoint(), overlay_.size()));
    buffers_.push_back(std::move(made));
    return buffers_.back().get();
}

void WaylandOverlaySurface::paint() {
    if (!configured_ || closed_) {
        return;
    }
    Buffer* buffer = freeBuffer();
    if (!buffer) {
        return;  // the next release or frame paints
    }
    if (blank_) {
        // Left for reveal(), which paints the whole view; the damage of a blank buffer is all of it.
        buffer->image.fill(Qt::transparent);
        buffer->stale = QRegion(QRect(QPoint(), overlay_.size()));
        show(buffer, buffer->stale);
        return;
    }
    const QRegion damage = overlay_.takeDamage();
    for (const auto& b : buffers_) {
        b->stale += damage;
    }
    // What this buffer missed outside the new damage is current in the one shown last: copying it
    // costs a few milliseconds where painting a 4K view again costs tens.
    const QRegion missed = buffer->stale - damage;
    if (lastShown_ && lastShown_ != buffer && !missed.isEmpty()) {
        const QImage& from = lastShown_->image;
        QImage& to = buffer->image;
        for (const QRect& r : missed) {
            const QRect pixels = toBuffer(r);
            for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
                std::memcpy(to.scanLine(y) + pixels.left() * 4, from.constScanLine(y) + pixels.left() * 4,
                            std::size_t(pixels.width()) * 4);
            }
        }
        overlay_.render(buffer->image, damage);
    } else {
        overlay_.render(buffer->image, buffer->stale);
    }
    buffer->stale = {};
    show(buffer, damage);
}

void WaylandOverlaySurface::show(Buffer* buffer, const QRegion& damage) {
    lastShown_ = buffer;
    buffer->shm->setBusy();
    wl_surface_attach(surface_.get(), buffer->shm->buffer(), 0, 0);
    for (const QRect& r : damage) {
        const QRect pixels = toBuffer(r);
        wl_surface_damage_buffer(surface_.get(), pixels.x(), pixels.y(), pixels.width(), pixels.height());
    }
    frame_.reset(wl_surface_frame(surface_.get()));
    wl_callback_add_listener(frame_.get(), &frameListener, this);
    wl_surface_commit(surface_.get());
    connection_.flush();
}

}  // namespace kalbex
