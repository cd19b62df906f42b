/*
 * Draws one image at its opacity and turns left-button presses and moves into moves of the whole
 * window. dragStart_ is the drag's only state: a press sets it, moves read it, and endDrag clears
 * it for both a release and a cancel. Changes of opacity and press scale go through
 * pictureChanged, which repaints the widget and tells an owner that draws the view itself.
 */
#include "images/qt/DraggableOverlayImageView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>

#include "images/ImagePlacement.h"

namespace kalbex {

namespace {

constexpr double pressedScale = 0.98;
constexpr int pressMilliseconds = 160;

// Reads the opacity from the view at each request, so the value is current without a copy. It is
// the opacity that was set, even while paintEvent draws the image opaque.
class ImageAccessible : public QAccessibleWidget {
  public:
    explicit ImageAccessible(DraggableOverlayImageView* view)
        : QAccessibleWidget(view, QAccessible::Graphic) {}
    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name:
                return QString::fromUtf8(imageAccessibilityLabel);
            case QAccessible::Value:
                return QString::fromStdString(
                    imageAccessibilityValue(static_cast<DraggableOverlayImageView*>(widget())->alpha()));
            default:
                return QAccessibleWidget::text(t);
        }
    }
};

// Returning null for other objects leaves them to Qt's other factories.
QAccessibleInterface* imageAccessibleFactory(const QString&, QObject* object) {
    if (auto* view = dynamic_cast<DraggableOverlayImageView*>(object)) {
        return new ImageAccessible(view);
    }
    return nullptr;
}

}  // namespace

DraggableOverlayImageView::DraggableOverlayImageView(QImage image, Environment environment, QWidget* parent)
    : QWidget(parent), image_(std::move(image)), environment_(std::move(environment)) {
    // The factory serves the whole program, so the static makes the first view install it and
    // later ones skip it.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(imageAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setObjectName(QString::fromUtf8(imageAccessibilityIdentifier));
    setAccessibleName(QString::fromUtf8(imageAccessibilityLabel));
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::OpenHandCursor);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.23, 1), QPointF(0.32, 1), QPointF(1, 1));
    press_.setEasingCurve(curve);
    press_.setDuration(pressMilliseconds);
    // Each animation step only stores the scale and asks for a repaint; paintEvent applies it.
    connect(&press_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        scale_ = v.toDouble();
        pictureChanged();
    });
}

void DraggableOverlayImageView::pictureChanged() {
    update();
    if (changed) {
        changed();
    }
}

void DraggableOverlayImageView::setAlpha(double alpha) {
    if (alpha == alpha_) {
        return;
    }
    // Stored before the accessibility event goes out, since a listener may ask for the value at
    // once and text() reads it from here.
    alpha_ = alpha;
    pictureChanged();
    QAccessibleValueChangeEvent change(this, QString::fromStdString(imageAccessibilityValue(alpha)));
    QAccessible::updateAccessibility(&change);
}

void DraggableOverlayImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Source mode replaces the old pixels with transparent ones; blending a transparent colour
    // over them would change nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const bool blends = !environment_.compositing || environment_.compositing();
    painter.setOpacity(blends ? alpha_ : 1.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());
    if (scale_ != 1) {
        // Scales about the centre: at 0.98 a 400 point wide image is drawn 392 wide, with 4 points
        // free on either side.
        painter.translate(bounds.center());
        painter.scale(scale_, scale_);
        painter.translate(-bounds.center());
    }
    painter.drawImage(bounds, image_);
}

void DraggableOverlayImageView::setPressed(bool pressed) {
    // Without a compositor the window's uncovered edge would show black around the smaller image.
    const bool blends = !environment_.compositing || environment_.compositing();
    const double target =
        pressed && blends && !(environment_.reduceMotion && environment_.reduceMotion()) ? pressedScale : 1;
    // Stopped first, so that a running animation cannot overwrite the scale set below.
    press_.stop();
    if (environment_.reduceMotion && environment_.reduceMotion()) {
        scale_ = target;
        pictureChanged();
        return;
    }
    // Starts from the scale now shown, so a release halfway through the press, at 0.99 say, goes
    // back from 0.99 without a jump.
    press_.setStartValue(scale_);
    press_.setEndValue(target);
    press_.start();
}

void DraggableOverlayImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !window()) {
        return;
    }
    // Runs before the drag is recorded, so isDragging() is still false inside the callback.
    if (select) {
        select();
    }
    dragStart_ = DragStart{event->globalPosition(), window()->pos()};
    setCursor(Qt::ClosedHandCursor);
    setPressed(true);
}

void DraggableOverlayImageView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragStart_) {
        return;
    }
    // Measured in global positions from the start of the drag, because the window moves under the
    // pointer and rounding must not add up. A pointer going from (500, 300) to (512, 295) takes a
    // window from (100, 100) to (112, 95).
    const QPointF moved = event->globalPosition() - dragStart_->pointer;
    window()->move(dragStart_->origin + moved.toPoint());
}

void DraggableOverlayImageView::mouseReleaseEvent(QMouseEvent* event) {
    // After cancelDrag the button's real release ends up here without a drag and is ignored, so
    // dragEnded runs once for each drag.
    if (event->button() != Qt::LeftButton || !dragStart_) {
        return;
    }
    endDrag();
    setCursor(Qt::OpenHandCursor);
}

void DraggableOverlayImageView::endDrag() {
    // Cleared first, so dragEnded already finds isDragging() false.
    dragStart_.reset();
    setPressed(false);
    if (dragEnded) {
        dragEnded();
    }
}

void DraggableOverlayImageView::cancelDrag() {
    if (!dragStart_) {
        return;
    }
    endDrag();
    // The window lets the pointer through from now on: the pointer is whatever lies below.
    setCursor(Qt::OpenHandCursor);
}

}  // namespace kalbex
