#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace kalbex {

// The floating panels' glass. Where a compositor blends windows: a translucent rounded panel with
// a soft shadow around it (it needs the room outside `rect`, up to 8 points); without one: an
// opaque rounded panel, since the window's transparent pixels would show black.
void paintGlass(QPainter& painter, const QRectF& rect, double radius, bool translucent, bool dark);

// The text and symbol colour on the glass.
QColor glassForeground(bool dark);

}  // namespace kalbex
