#pragma once

#include <QPointF>
#include <QRectF>

#include "core/Geometry.h"

namespace kalbex {

// Between a view's own coordinates (display-local points: origin at the lower-left, y up), in which
// the drawing pass works, and Qt's widget coordinates (origin at the top-left, y down).
struct ViewFlip {
    double height = 0;  // of the view

    QPointF toQt(Point p) const { return {p.x, height - p.y}; }
    QRectF toQt(const Rect& r) const { return {r.x, height - r.y - r.height, r.width, r.height}; }
    Point fromQt(QPointF p) const { return {p.x(), height - p.y()}; }
};

}  // namespace kalbex
