#pragma once

#include <QImage>
#include <QPainter>
#include <vector>

#include "overlay/DownscaledPixels.h"
#include "overlay/DrawingPass.h"
#include "overlay/qt/ViewFlip.h"

namespace kalbex {

// Paints the primitives of an overlay's drawing pass. No smoothing: hairlines stay one device pixel
// on the pixel grid.
class OverlayPainter {
  public:
    // height: the view's, to flip the drawing's coordinates. background: drawn where the drawing
    // clears the view, for a view that must be opaque (a frozen capture); absent, the clear stays.
    // downscaled: set when the compositor shrinks the painted buffer onto a fractionally scaled
    // output; straight strokes then go on the buffer pixels that show their physical pixels.
    OverlayPainter(QPainter& painter, double height, const QImage* background = nullptr,
                   const DownscaledBuffer* downscaled = nullptr);

    void paint(const std::vector<DrawPrimitive>& primitives);
    void paint(const DrawPrimitive& primitive);

  private:
    void paint(const draw::FillRect& p);
    void paint(const draw::StrokeRect& p);
    void paint(const draw::Handle& p);
    void paint(const draw::StrokeLines& p);
    // The outline of `rect` (the view's, y down) with a pen `width` wide, on the downscaled buffer.
    void strokeDownscaled(const QRectF& rect, double width, const QColor& color);
    // Fills the physical pixels [x0, x1) × [y0, y1) of a point rectangle's edges, on the downscaled
    // buffer.
    void fillDownscaled(double x0, double y0, double x1, double y1, const QColor& color);

    QPainter& painter_;
    ViewFlip flip_;
    const QImage* background_;
    const DownscaledBuffer* downscaled_;
};

}  // namespace kalbex
