#pragma once

#include <QPointer>
#include <QWidget>

#include "images/ImageOverlayWindowing.h"
#include "images/qt/DraggableOverlayImageView.h"

namespace kalbex {

// The floating window of one reference image. A window attached as its child (the toolbar) moves
// with it.
class QtOverlayImageWindow : public QWidget, public OverlayImageWindow {
  public:
    QtOverlayImageWindow(QImage image, QRect qtFrame, bool ignoresMouse, ImageViewCallbacks callbacks,
                         DraggableOverlayImageView::Environment environment);
    ~QtOverlayImageWindow() override;

    Rect frame() const override;
    void setOpacity(double alpha) override;
    void setIgnoresMouse(bool ignores) override;
    void orderFront() override;
    void orderOut() override;
    bool isDragging() const override { return view_->isDragging(); }
    void cancelDrag() override { view_->cancelDrag(); }

    void setChild(QWidget* child) { child_ = child; }
    // Told whenever the window is brought to the front, so that raising the images again keeps the
    // order the user gave them.
    void setOrderedFront(std::function<void()> orderedFront) { orderedFront_ = std::move(orderedFront); }
    DraggableOverlayImageView& view() { return *view_; }

  protected:
    void moveEvent(QMoveEvent* event) override;

  private:
    DraggableOverlayImageView* view_;
    std::function<void()> moved_;
    std::function<void()> orderedFront_;
    QPointer<QWidget> child_;
};

}  // namespace kalbex
