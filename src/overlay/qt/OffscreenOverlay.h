#pragma once

#include <QEvent>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRegion>
#include <functional>
#include <memory>
#include <optional>

#include "controller/OverlayViewPorts.h"
#include "core/DisplayGeometry.h"
#include "overlay/qt/OverlayView.h"

namespace kalbex {

// The overlay view of one display without a Qt window: a surface of another client shows it. It
// keeps the region that must be painted again, renders any part of the view with its labels and
// lens into an image, and turns pointer and key input, given in the view's own logical
// coordinates, into the Qt events the view handles on any platform. Like a window system it gives
// the pointer to the widget a press went to until the last button is up, and all input to the
// view's context menu while that is open.
class OffscreenOverlay {
  public:
    // `damaged` is told (on the main thread) whenever the pending region grows; `origin` is the
    // display's top-left corner in Qt's global coordinates, for the events' global positions.
    OffscreenOverlay(const DisplayGeometry& geometry, std::weak_ptr<OverlayViewPort> controller,
                     OverlayViewHost host, QPointF origin, std::function<void()> damaged);
    ~OffscreenOverlay();
    OffscreenOverlay(const OffscreenOverlay&) = delete;
    OffscreenOverlay& operator=(const OffscreenOverlay&) = delete;

    OverlayView& view() { return *view_; }
    const DisplayGeometry& geometry() const { return view_->geometry(); }
    QSize size() const { return view_->size(); }

    // The region painted again since the last call, in the view's logical coordinates; empties it.
    QRegion takeDamage();
    bool hasDamage() const { return !damage_.isEmpty(); }
    // Everything must be painted again (a fresh buffer).
    void damageAll();
    // How the compositor shows the buffers `render` paints, when it shrinks them onto a fractionally
    // scaled output; none when they map one to one.
    void setDownscaled(std::optional<DownscaledBuffer> downscaled) { downscaled_ = downscaled; }

    // Paints `region` of the view and its children into `target` at the same position: `target`
    // covers the whole view, at its device pixel ratio. The region is cleared to transparent first.
    void render(QImage& target, const QRegion& region);

    void pointerMoved(QPointF at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void pointerButton(QPointF at, Qt::MouseButton button, bool pressed, Qt::MouseButtons buttons,
                       Qt::KeyboardModifiers modifiers);
    void scrolled(QPointF at, QPoint angleDelta, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    // `nativeScanCode` as an X keycode (evdev code + 8), which the view's key table reads.
    void key(bool pressed, int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode,
             const QString& text, bool autoRepeat);

  private:
    void addDamage(const QRegion& region);
    // The view, or its context menu while that is open.
    QWidget* inputTarget() const;
    void sendPointer(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
                     Qt::KeyboardModifiers modifiers);

    std::unique_ptr<OverlayView> view_;
    QPointF origin_;
    std::function<void()> damaged_;
    QRegion damage_;
    std::optional<DownscaledBuffer> downscaled_;
    QPointer<QWidget> pointerGrab_;
};

}  // namespace kalbex
