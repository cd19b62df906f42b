#pragma once

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

namespace kalbex {

// Shows one reference image, fitted to the view, and drags its window: a press selects it and
// starts a drag, a move drags the window along, the release ends it. Pressed, the image shrinks
// slightly (press feedback).
class DraggableOverlayImageView : public QWidget {
  public:
    struct Environment {
        std::function<bool()> reduceMotion;
        // Without a compositing manager the window cannot blend: the image is drawn opaque.
        std::function<bool()> compositing;
    };

    DraggableOverlayImageView(QImage image, Environment environment, QWidget* parent);

    std::function<void()> select;
    std::function<void()> dragEnded;
    // The picture changed: for a view drawn without a window of its own, whose update() reaches
    // nobody.
    std::function<void()> changed;

    bool isDragging() const { return dragStart_.has_value(); }
    // Ends a drag as a release would.
    void cancelDrag();

    void setAlpha(double alpha);
    double alpha() const { return alpha_; }
    // The image as drawn, without the press feedback.
    const QImage& image() const { return image_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void pictureChanged();
    void endDrag();
    void setPressed(bool pressed);

    QImage image_;
    Environment environment_;
    double alpha_ = 0.5;
    double scale_ = 1;
    QVariantAnimation press_;
    struct DragStart {
        QPointF pointer;  // global, Qt coordinates
        QPoint origin;    // the window's
    };
    std::optional<DragStart> dragStart_;
};

}  // namespace kalbex
