#include "overlay/qt/OffscreenOverlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <utility>

namespace kalbex {

OffscreenOverlay::OffscreenOverlay(const DisplayGeometry& geometry, std::weak_ptr<AppController> controller,
                                   OverlayViewHost host, QPointF origin, std::function<void()> damaged)
    : origin_(origin), damaged_(std::move(damaged)) {
    host.damaged = [this](const QRegion& region) { addDamage(region); };
    view_ = std::make_unique<OverlayView>(geometry, std::move(controller), std::move(host));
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
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& rect : clipped) {
            painter.fillRect(rect, Qt::transparent);
        }
    }
    // The bounding rectangle's corner lands on the target offset: the same position as in the view.
    view_->render(&target, clipped.boundingRect().topLeft(), clipped, QWidget::DrawChildren);
}

void OffscreenOverlay::pointerMoved(QPointF at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    QMouseEvent event(QEvent::MouseMove, at, origin_ + at, Qt::NoButton, buttons, modifiers);
    QApplication::sendEvent(view_.get(), &event);
}

void OffscreenOverlay::pointerButton(QPointF at, Qt::MouseButton button, bool pressed,
                                     Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    QMouseEvent event(pressed ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, at, origin_ + at,
                      button, buttons, modifiers);
    QApplication::sendEvent(view_.get(), &event);
}

void OffscreenOverlay::scrolled(QPointF at, QPoint angleDelta, Qt::MouseButtons buttons,
                                Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(at, origin_ + at, QPoint(), angleDelta, buttons, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view_.get(), &event);
}

void OffscreenOverlay::key(bool pressed, int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode,
                           const QString& text, bool autoRepeat) {
    QKeyEvent event(pressed ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, modifiers, nativeScanCode, 0, 0,
                    text, autoRepeat);
    QApplication::sendEvent(view_.get(), &event);
}

}  // namespace kalbex
