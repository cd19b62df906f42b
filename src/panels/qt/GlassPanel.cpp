/*
 * Paints the rounded glass behind a panel's content and picks a foreground colour to contrast with
 * it, both in a dark and a light variant.
 */
#include "panels/qt/GlassPanel.h"

#include <QPainterPath>

namespace kalbex {

void paintGlass(QPainter& painter, const QRectF& rect, double radius, bool translucent, bool dark) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (translucent) {
        // A soft shadow: a few widening rings, fainter outwards.
        for (int i = 6; i >= 1; --i) {
            // Ring 6 grows 6 points each way and sits 2 lower, so it reaches 8 below but 4 above.
            // All rings have the same alpha; the shadow darkens inwards because they overlap.
            QRectF ring = rect.adjusted(-i, -i + 2, i, i + 2);
            painter.setBrush(QColor(0, 0, 0, 7));
            painter.drawRoundedRect(ring, radius + i, radius + i);
        }
    }
    QColor fill = dark ? QColor(40, 40, 44) : QColor(246, 246, 248);
    if (translucent) {
        fill.setAlpha(dark ? 214 : 220);
    }
    painter.setBrush(fill);
    painter.setPen(QPen(dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 30), 1));
    // The half-point inset keeps the 1-point outline inside `rect`.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

QColor glassForeground(bool dark) {
    return dark ? QColor(245, 245, 247) : QColor(28, 28, 30);
}

}  // namespace kalbex
