/*
 * Draws the primitives of an overlay's drawing with a QPainter, flipping each from the drawing's
 * coordinates to Qt's. A variant visit sends each primitive to the overload for its type. Normally
 * strokes are drawn with a pen; when the buffer will be shrunk, straight strokes become filled
 * rectangles on whole buffer pixels instead. Fills put the composition mode back to source-over,
 * which the strokes that follow rely on.
 */
#include "overlay/qt/OverlayPainter.h"

#include <QPen>
#include <QVector>
#include <variant>

namespace kalbex {

namespace {

QColor qColor(const SrgbColor& c) {
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

}  // namespace

OverlayPainter::OverlayPainter(QPainter& painter, double height, const QImage* background,
                               const DownscaledBuffer* downscaled)
    : painter_(painter), flip_{height}, background_(background), downscaled_(downscaled) {
    painter_.setRenderHint(QPainter::Antialiasing, false);
}

void OverlayPainter::paint(const std::vector<DrawPrimitive>& primitives) {
    for (const DrawPrimitive& primitive : primitives) {
        paint(primitive);
    }
}

void OverlayPainter::paint(const DrawPrimitive& primitive) {
    // An alternative added to the variant needs its own overload here: without one, its value
    // would convert back to a DrawPrimitive and this call would repeat itself without end.
    std::visit([this](const auto& p) { paint(p); }, primitive);
}

void OverlayPainter::paint(const draw::FillRect& p) {
    const bool copy = p.operation == Compositing::copy;
    painter_.setCompositionMode(copy ? QPainter::CompositionMode_Source
                                     : QPainter::CompositionMode_SourceOver);
    // A copying fill with a background ignores the primitive's colour: the image is scaled to the
    // rectangle and takes the place of the clear.
    if (copy && background_) {
        painter_.drawImage(flip_.toQt(p.rect), *background_);
    } else {
        painter_.fillRect(flip_.toQt(p.rect), qColor(p.color));
    }
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void OverlayPainter::paint(const draw::StrokeRect& p) {
    // Rounded corners cannot be built from pixel rectangles, so they take the pen even on a
    // downscaled buffer.
    if (downscaled_ && p.cornerRadius <= 0) {
        strokeDownscaled(flip_.toQt(p.rect), p.width, qColor(p.color));
        return;
    }
    QPen pen(qColor(p.color), p.width);
    // Qt's default join is a bevel, which would cut the corners of the outline.
    pen.setJoinStyle(Qt::MiterJoin);
    painter_.setPen(pen);
    painter_.setBrush(Qt::NoBrush);
    if (p.cornerRadius > 0) {
        painter_.drawRoundedRect(flip_.toQt(p.rect), p.cornerRadius, p.cornerRadius);
    } else {
        painter_.drawRect(flip_.toQt(p.rect));
    }
}

void OverlayPainter::paint(const draw::Handle& p) {
    // Filled with the window's clear background, which over the area fill changes nothing.
    if (downscaled_) {
        strokeDownscaled(flip_.toQt(p.rect), p.width, qColor(p.color));
        return;
    }
    painter_.setPen(QPen(qColor(p.color), p.width));
    painter_.setBrush(Qt::NoBrush);
    painter_.drawRect(flip_.toQt(p.rect));
}

void OverlayPainter::paint(const draw::StrokeLines& p) {
    QPen pen(qColor(p.color), p.width);
    pen.setCapStyle(Qt::FlatCap);
    painter_.setPen(pen);
    QVector<QLineF> lines;
    lines.reserve(qsizetype(p.segments.size()));
    for (const LineSegment& s : p.segments) {
        const QLineF line(flip_.toQt(s.from), flip_.toQt(s.to));
        if (downscaled_ && (line.x1() == line.x2() || line.y1() == line.y2())) {
            // Flat caps: a straight line is a rectangle as wide as the pen.
            const double half = p.width / 2;
            // A vertical line from (10, 0) to (10, 50) with a pen 1 wide fills x 9.5 to 10.5 and y
            // 0 to 50: widened across its direction, not along it.
            const bool vertical = line.x1() == line.x2();
            fillDownscaled(std::min(line.x1(), line.x2()) - (vertical ? half : 0),
                           std::min(line.y1(), line.y2()) - (vertical ? 0 : half),
                           std::max(line.x1(), line.x2()) + (vertical ? half : 0),
                           std::max(line.y1(), line.y2()) + (vertical ? 0 : half), pen.color());
        } else {
            lines.push_back(line);
        }
    }
    // Diagonal lines, and every line when nothing is downscaled, are drawn here in one call.
    painter_.drawLines(lines);
}

void OverlayPainter::strokeDownscaled(const QRectF& rect, double width, const QColor& color) {
    const double half = width / 2;
    const double left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    // Top and bottom take the corners; the sides run between them.
    fillDownscaled(left - half, top - half, right + half, top + half, color);
    fillDownscaled(left - half, bottom - half, right + half, bottom + half, color);
    // For a rectangle from (10, 10) to (110, 60) and a width of 2, the strips cover y 9 to 11 and
    // 59 to 61, and the sides y 11 to 59. Starting the sides there keeps a translucent colour from
    // being laid twice at the corners. A rectangle no taller than the pen has no sides left.
    if (bottom - half > top + half) {
        fillDownscaled(left - half, top + half, left + half, bottom - half, color);
        fillDownscaled(right - half, top + half, right + half, bottom - half, color);
    }
}

void OverlayPainter::fillDownscaled(double x0, double y0, double x1, double y1, const QColor& color) {
    const DownscaledBuffer& d = *downscaled_;
    // Edges go from points to physical pixels, then to the buffer pixels that show them.
    const PixelSpan columns =
        d.x.bufferPixels(DownscaledAxis::physicalPixels(x0 * d.pixelsPerPointX, x1 * d.pixelsPerPointX));
    const PixelSpan rows =
        d.y.bufferPixels(DownscaledAxis::physicalPixels(y0 * d.pixelsPerPointY, y1 * d.pixelsPerPointY));
    if (columns.size() <= 0 || rows.size() <= 0) {
        return;
    }
    // Whole buffer pixels, in the view's points.
    const double perPoint = d.bufferScale;
    // The painter works in points, so buffer pixels are divided back: at a buffer scale of 2, a
    // span of 3 pixels from 30 becomes x 15, width 1.5.
    painter_.fillRect(QRectF(columns.first / perPoint, rows.first / perPoint, columns.size() / perPoint,
                             rows.size() / perPoint),
                      color);
}

}  // namespace kalbex
