/*
 * Paints the settings' pictures as vector shapes, with no image files, so they scale with the
 * rectangle they are given. The symbols are laid out on a 16-unit grid in the caller's colour; the
 * two previews and the program's icon use their own fixed colours and proportions of the area's
 * width. Every drawing function saves the painter first and restores it last, so pens, brushes,
 * clips and hints set inside do not reach the caller.
 */
#include "app/qt/SettingsSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace kalbex::settings {

namespace {

const QColor measurementRed(252, 69, 77);

// Maps a 16-unit design grid onto the square.
struct Grid {
    QRectF square;
    // Taken from the width alone, so the area is expected to be square. In a 16 pixel square one
    // unit is one pixel.
    double unit() const { return square.width() / 16.0; }
    QPointF at(double x, double y) const { return square.topLeft() + QPointF(x * unit(), y * unit()); }
    QRectF rect(double x, double y, double w, double h) const {
        return QRectF(at(x, y), QSizeF(w * unit(), h * unit()));
    }
};

// Round caps reach half the pen's width past a line's end points, which the coordinates below have
// to leave room for.
QPen linePen(const QColor& color, double width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

}  // namespace

void drawSymbol(QPainter& painter, Symbol symbol, const QRectF& square, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const Grid g{square};
    // Scales with the symbol but never goes below one pixel: 1.4 at size 16, 1.225 at size 14, and
    // 1 from about 11.4 downwards.
    const double stroke = std::max(1.0, 1.4 * g.unit());
    painter.setPen(linePen(color, stroke));
    painter.setBrush(Qt::NoBrush);
    switch (symbol) {
        case Symbol::general: {
            const double rows[] = {3.5, 8, 12.5};
            const double knobs[] = {10.5, 5, 9};
            for (int i = 0; i < 3; ++i) {
                // Set again for each row, because the knob of the row before left the painter
                // without a pen.
                painter.setPen(linePen(color, stroke));
                painter.drawLine(g.at(1.5, rows[i]), g.at(14.5, rows[i]));
                painter.setPen(Qt::NoPen);
                painter.setBrush(color);
                painter.drawEllipse(g.at(knobs[i], rows[i]), 2.2 * g.unit(), 2.2 * g.unit());
                painter.setBrush(Qt::NoBrush);
            }
            break;
        }
        case Symbol::appearance: {
            const QRectF circle = g.rect(1.5, 1.5, 13, 13);
            painter.drawEllipse(circle);
            QPainterPath half;
            half.moveTo(circle.center());
            // Starts at the top and sweeps 180 degrees counter-clockwise, so the left half is
            // filled. Starting the path at the centre and closing it there makes the straight
            // edge.
            half.arcTo(circle, 90, 180);
            half.closeSubpath();
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawPath(half);
            break;
        }
        case Symbol::shortcuts: {
            painter.drawRoundedRect(g.rect(0.8, 3.2, 14.4, 9.6), 1.8 * g.unit(), 1.8 * g.unit());
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            for (int row = 0; row < 2; ++row) {
                for (int col = 0; col < 5; ++col) {
                    // Keys are 1.2 wide at a step of 2.2, so five of them run from 2.9 to 12.9
                    // inside a body that spans 0.8 to 15.2. The second row ends at 8.5, above the
                    // long key at 9.6.
                    painter.drawRect(g.rect(2.9 + col * 2.2, 5.1 + row * 2.2, 1.2, 1.2));
                }
            }
            painter.drawRoundedRect(g.rect(4.6, 9.6, 6.8, 1.3), 0.4 * g.unit(), 0.4 * g.unit());
            break;
        }
        case Symbol::about: {
            painter.drawEllipse(g.rect(1.5, 1.5, 13, 13));
            painter.drawLine(g.at(8, 7.2), g.at(8, 11.6));
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(g.at(8, 4.9), 1.0 * g.unit(), 1.0 * g.unit());
            break;
        }
        case Symbol::warning: {
            QPainterPath triangle;
            triangle.moveTo(g.at(8, 1.5));
            triangle.lineTo(g.at(15, 14));
            triangle.lineTo(g.at(1, 14));
            triangle.closeSubpath();
            painter.drawPath(triangle);
            painter.drawLine(g.at(8, 6), g.at(8, 9.4));
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(g.at(8, 11.7), 0.95 * g.unit(), 0.95 * g.unit());
            break;
        }
        case Symbol::power: {
            const QRectF ring = g.rect(2, 2.6, 12, 12);
            // Qt counts arcs in sixteenths of a degree, and a negative sweep goes clockwise. From
            // 55 degrees, 290 clockwise ends at 125, which leaves a gap of 70 degrees centred on
            // the top for the upright line.
            painter.drawArc(ring, 55 * 16, -290 * 16);
            painter.drawLine(g.at(8, 1.2), g.at(8, 7.6));
            break;
        }
    }
    painter.restore();
}

void drawScreenPointsPreview(QPainter& painter, const QRectF& area) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(area);
    // Both directions use the width's scale, so shapes keep their proportions in an area of
    // another ratio; what falls outside is clipped, and any extra height just shows the
    // background.
    const double u = area.width() / 140.0;  // drawn on a 140 x 88 design
    auto r = [&](double x, double y, double w, double h) {
        return QRectF(area.left() + x * u, area.top() + y * u, w * u, h * u);
    };
    // A window with a title bar, a text line and a button.
    painter.fillRect(area, QColor(226, 232, 240));
    painter.setPen(QPen(QColor(176, 186, 200), u));
    painter.setBrush(QColor(250, 251, 253));
    painter.drawRoundedRect(r(14, 12, 112, 68), 5 * u, 5 * u);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(214, 220, 230));
    // Half a unit in from the window's rectangle, because the outline's pen is one unit wide and
    // covers that half; a bar starting at 14 would paint over it.
    painter.drawRect(r(14.5, 12.5, 111, 10));
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(QColor(170, 178, 192));
        painter.drawEllipse(r(19 + i * 6, 15.5, 4, 4));
    }
    painter.setBrush(QColor(200, 206, 216));
    painter.drawRoundedRect(r(24, 30, 60, 4), 2 * u, 2 * u);
    painter.drawRoundedRect(r(24, 38, 44, 4), 2 * u, 2 * u);
    // The button is 52 units wide, and the tag's text below is a fixed string: change both
    // together.
    const QRectF button = r(44, 52, 52, 16);
    painter.setBrush(QColor(64, 120, 220));
    painter.drawRoundedRect(button, 4 * u, 4 * u);
    painter.setBrush(QColor(255, 255, 255, 210));
    painter.drawRoundedRect(r(56, 58.5, 28, 3), 1.5 * u, 1.5 * u);
    // Its width measured: a span with end ticks and a size tag.
    painter.setPen(linePen(measurementRed, 1.2 * u));
    // In a QRectF the bottom is the true edge, y plus height. Here it is 68, so the span lies at
    // 74 with ticks from 71 to 77, still inside the window, which ends at 80.
    const double y = button.bottom() + 6 * u;
    painter.drawLine(QPointF(button.left(), y), QPointF(button.right(), y));
    painter.drawLine(QPointF(button.left(), y - 3 * u), QPointF(button.left(), y + 3 * u));
    painter.drawLine(QPointF(button.right(), y - 3 * u), QPointF(button.right(), y + 3 * u));
    painter.setPen(QPen(measurementRed, 0.8 * u, Qt::DashLine));
    painter.drawRect(button.adjusted(-1.5 * u, -1.5 * u, 1.5 * u, 1.5 * u));
    // Starts at 98, just clear of the dashed frame, whose right side lies at 96 + 1.5 = 97.5.
    const QRectF tag = r(98, 46, 26, 12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(measurementRed);
    painter.drawRoundedRect(tag, 3 * u, 3 * u);
    QFont f = painter.font();
    // Qt refuses a pixel size of zero or less, which rounding would give for a very small area.
    f.setPixelSize(std::max(1, int(std::lround(7.5 * u))));
    f.setWeight(QFont::DemiBold);
    painter.setFont(f);
    painter.setPen(Qt::white);
    painter.drawText(tag, Qt::AlignCenter, QStringLiteral("52 pt"));
    painter.restore();
}

void drawImagePixelsPreview(QPainter& painter, const QRectF& area) {
    painter.save();
    painter.setClipRect(area);
    // A rounded corner of a blue control, magnified until its pixels show, with one pixel framed.
    constexpr int columns = 14;
    const double cell = area.width() / columns;
    // Rounded up so the last row fills the area, cut by the clip if need be: 140 x 88 gives cells
    // of 10 and 9 rows, the last one showing 8 of its 10 pixels.
    const int rows = int(std::ceil(area.height() / cell));
    const QColor inside(64, 120, 220);
    const QColor outside(250, 251, 253);
    // The shape fills everything right of column 3 and below row 2, with a rounded top-left corner.
    const double left = 3.0, top = 2.0, radius = 7.0;
    // Works in cell units. Only the square up to the arc's centre at (10, 9) needs the circle
    // test; a point right of or below that centre is inside at once.
    auto covered = [&](double x, double y) {
        if (x < left || y < top) {
            return false;
        }
        const double dx = x - (left + radius), dy = y - (top + radius);
        return dx >= 0 || dy >= 0 || dx * dx + dy * dy <= radius * radius;
    };
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col) {
            // Sixteen sample points per cell give its share of blue, as antialiasing would. In the
            // framed cell, column 6 and row 3, just the top-left sample misses the circle, so it
            // is mixed at 15/16.
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    hits += covered(col + (sx + 0.5) / 4.0, row + (sy + 0.5) / 4.0) ? 1 : 0;
                }
            }
            const double a = hits / 16.0;
            const QColor c =
                QColor::fromRgbF(float(outside.redF() + (inside.redF() - outside.redF()) * a),
                                 float(outside.greenF() + (inside.greenF() - outside.greenF()) * a),
                                 float(outside.blueF() + (inside.blueF() - outside.blueF()) * a));
            painter.fillRect(QRectF(area.left() + col * cell, area.top() + row * cell, cell, cell), c);
        }
    }
    // Asked for after the cells are filled: smoothed edges between cells of fractional size could
    // show as seams.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0, 28), std::max(0.5, cell / 14)));
    for (int col = 1; col < columns; ++col) {
        const double x = area.left() + col * cell;
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
    for (int row = 1; row < rows; ++row) {
        const double y = area.top() + row * cell;
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
    // Drawn last, so the grid lines do not cross the frame.
    painter.setPen(QPen(measurementRed, std::max(1.0, cell / 6)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(area.left() + 6 * cell, area.top() + 3 * cell, cell, cell));
    painter.restore();
}

void drawAppIcon(QPainter& painter, const QRectF& square) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = square.width();
    QLinearGradient background(square.topLeft(), square.bottomLeft());
    background.setColorAt(0, QColor(62, 66, 76));
    background.setColorAt(1, QColor(30, 32, 38));
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(square.adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04), s * 0.22, s * 0.22);
    const QPointF c = square.center();
    painter.setPen(linePen(QColor(236, 236, 236), s * 0.055));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(c, s * 0.2, s * 0.2);
    const double inner = s * 0.2, outer = s * 0.33;
    // The arms cross the ring and stop short of the dot: at size 100 the ring's radius is 20, an
    // arm runs from 33 in to 14, and the dot ends at 5.5.
    painter.drawLine(c + QPointF(0, -outer), c + QPointF(0, -inner + s * 0.06));
    painter.drawLine(c + QPointF(0, outer), c + QPointF(0, inner - s * 0.06));
    painter.drawLine(c + QPointF(-outer, 0), c + QPointF(-inner + s * 0.06, 0));
    painter.drawLine(c + QPointF(outer, 0), c + QPointF(inner - s * 0.06, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(measurementRed);
    painter.drawEllipse(c, s * 0.055, s * 0.055);
    painter.restore();
}

}  // namespace kalbex::settings
