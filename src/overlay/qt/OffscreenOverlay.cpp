/*
 * Runs an overlay view that has no window of its own. Repaint requests from the view gather in one
 * pending region, which the caller takes and then has painted into an image it supplies. The
 * outside is told when that region goes from empty to non-empty, so until it is taken further
 * damage only widens it. Rendering does not empty the region and may add to it, since the view can
 * ask for more while it paints. Input becomes Qt events sent directly to the view or its open
 * menu.
 */
#include "overlay/qt/OffscreenOverlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <utility>

#include "overlay/qt/InlineMenu.h"

namespace kalbex {

OffscreenOverlay::OffscreenOverlay(const DisplayGeometry& geometry, std::weak_ptr<OverlayViewPort> controller,
                                   OverlayViewHost host, QPointF origin, std::function<void()> damaged)
    : origin_(origin), damaged_(std::move(damaged)) {
    // Both callbacks hold `this`, so the object must stay at one address while the view lives. The
    // second is asked at paint time, which lets a later setDownscaled take effect.
    host.damaged = [this](const QRegion& region) { addDamage(region); };
    host.downscaled = [this] { return downscaled_ ? &*downscaled_ : nullptr; };
    // No window of Qt's can sit above the surface that shows the view.
    host.menuStyle = MenuStyle::inView;
    view_ = std::make_unique<OverlayView>(geometry, std::move(controller), std::move(host));
    // Set directly, so `damaged` is not called for it: the caller has to take this first full
    // region unasked.
    damage_ = QRegion(view_->rect());
}

OffscreenOverlay::~OffscreenOverlay() = default;

void OffscreenOverlay::addDamage(const QRegion& region) {
    const bool was = damage_.isEmpty();
    damage_ += region;
    if (was && !damage_.isEmpty() && damaged_) {
        damaged_();
    }
}

QRegion OffscreenOverlay::takeDamage() {
    return std::exchange(damage_, {});
}

void OffscreenOverlay::damageAll() {
    addDamage(view_->rect());
}

void OffscreenOverlay::render(QImage& target, const QRegion& region) {
    const QRegion clipped = region & view_->rect();
    if (clipped.isEmpty()) {
        return;
    }
    {
        // A window's backing store starts every paint transparent where it repaints.
        QPainter painter(&target);
        // Source replaces the pixels; blending transparent over them would leave the previous
        // frame in place.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& rect : clipped) {
            painter.fillRect(rect, Qt::transparent);
        }
    }
    // The bounding rectangle's corner lands on the target offset: the same position as in the view.
    view_->render(&target, clipped.boundingRect().topLeft(), clipped, QWidget::DrawChildren);
}

QWidget* OffscreenOverlay::inputTarget() const {
    if (InlineMenu* menu = view_->inlineMenu()) {
        return menu;
    }
    return view_.get();
}

void OffscreenOverlay::sendPointer(QEvent::Type type, QPointF at, Qt::MouseButton button,
                                   Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    // The grab is a QPointer: if its widget was deleted meanwhile it reads null, and the event
    // goes to the current target instead.
    QWidget* target = pointerGrab_ ? pointerGrab_.data() : inputTarget();
    const QPointF local = target == view_.get() ? at : target->mapFrom(view_.get(), at);
    QMouseEvent event(type, local, origin_ + at, button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
    if (type == QEvent::MouseButtonPress) {
        // A menu opened by the press takes the rest of that click, which then picks nothing.
        pointerGrab_ = inputTarget() != view_.get() ? inputTarget() : target;
    }
    // `buttons` is what is still held after the event. With left and right down, releasing left
    // keeps the grab; releasing right as well ends it.
    if (buttons == Qt::NoButton) {
        pointerGrab_ = nullptr;
    }
}

void OffscreenOverlay::pointerMoved(QPointF at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    sendPointer(QEvent::MouseMove, at, Qt::NoButton, buttons, modifiers);
}

void OffscreenOverlay::pointerButton(QPointF at, Qt::MouseButton button, bool pressed,
                                     Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    sendPointer(pressed ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, at, button, buttons,
                modifiers);
}

void OffscreenOverlay::scrolled(QPointF at, QPoint angleDelta, Qt::MouseButtons buttons,
                                Qt::KeyboardModifiers modifiers) {
    QWidget* target = inputTarget();
    const QPointF local = target == view_.get() ? at : target->mapFrom(view_.get(), at);
    // Only the angle delta is filled in; the pixel delta stays null and no scroll phase is given.
    QWheelEvent event(local, origin_ + at, QPoint(), angleDelta, buttons, modifiers, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(target, &event);
}

void OffscreenOverlay::key(bool pressed, int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode,
                           const QString& text, bool autoRepeat) {
    // The two zeros are the native virtual key and native modifiers; the view looks keys up by
    // scan code alone.
    QKeyEvent event(pressed ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, modifiers, nativeScanCode, 0, 0,
                    text, autoRepeat);
    // A release goes to the view even while the menu is open, so that no key held stays down.
    QApplication::sendEvent(pressed ? inputTarget() : view_.get(), &event);
}

}  // namespace kalbex
