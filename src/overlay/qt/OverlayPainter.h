#pragma once

#include <QImage>
#include <QPainter>
#include <vector>

#include "overlay/DrawingPass.h"
#include "overlay/qt/ViewFlip.h"

namespace kalbex {

// Paints the primitives of an overlay's drawing pass. No smoothing: hairlines stay one device pixel
// on the pixel grid.
class OverlayPainter {
  public:
    // height: the view's, to flip the drawing's coordinates. background: drawn where the drawing
    // clears the view, for a view that must be opaque (a frozen capture); absent, the clear stays.
    OverlayPainter(QPainter& painter, double height, const QImage* background = nullptr);

    void paint(const std::vector<DrawPrimitive>& primitives);
    void paint(const DrawPrimitive& primitive);

  private:
    void paint(const draw::FillRect& p);
    void paint(const draw::StrokeRect& p);
    void paint(const draw::Handle& p);
    void paint(const draw::StrokeLines& p);

    QPainter& painter_;
    ViewFlip flip_;
    const QImage* background_;
};

}  // namespace kalbex
