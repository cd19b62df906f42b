/*
 * Puts one image view into a frameless floating window and keeps an attached child, the toolbar,
 * with it in place and stacking. The view receives the select and drag callbacks, while the window
 * keeps the moved callback and calls it from its move event.
 */
#include "images/qt/QtOverlayImageWindow.h"

#include <QMoveEvent>

#include "images/qt/FloatingPanel.h"
#include "panels/qt/ClickThrough.h"
#include "platform/qt/QtCoordinates.h"

namespace kalbex {

QtOverlayImageWindow::QtOverlayImageWindow(QImage image, QRect qtFrame, bool ignoresMouse,
                                           ImageViewCallbacks callbacks,
                                           DraggableOverlayImageView::Environment environment)
    : QWidget(nullptr, floatingPanelFlags), moved_(std::move(callbacks.moved)) {
    setWindowTitle(QStringLiteral("Kalbex image"));
    configureFloatingPanel(*this);
    view_ = new DraggableOverlayImageView(std::move(image), std::move(environment), this);
    view_->select = std::move(callbacks.select);
    view_->dragEnded = std::move(callbacks.dragEnded);
    setGeometry(qtFrame);
    view_->setGeometry(0, 0, qtFrame.width(), qtFrame.height());
    setClickThrough(*this, ignoresMouse);
}

QtOverlayImageWindow::~QtOverlayImageWindow() = default;

Rect QtOverlayImageWindow::frame() const {
    return QtCoordinates::current().toGlobal(QRectF(geometry()));
}

void QtOverlayImageWindow::setOpacity(double alpha) {
    view_->setAlpha(alpha);
}

void QtOverlayImageWindow::setIgnoresMouse(bool ignores) {
    setClickThrough(*this, ignores);
}

// The order matters: the front callback may update the stacking list, and the child is raised last
// so that it ends up above its image.
void QtOverlayImageWindow::orderFront() {
    show();
    raise();
    if (orderedFront_) {
        orderedFront_();
    }
    if (child_) {
        child_->raise();
    }
}

void QtOverlayImageWindow::orderOut() {
    hide();
}

void QtOverlayImageWindow::moveEvent(QMoveEvent* event) {
    if (child_) {
        // The child moves by the same step, not to a fixed place: from 100, 100 to 110, 95 shifts
        // it by 10, -5. It has moved by the time the moved callback runs.
        child_->move(child_->pos() + event->pos() - event->oldPos());
    }
    if (moved_) {
        moved_();
    }
}

}  // namespace kalbex
