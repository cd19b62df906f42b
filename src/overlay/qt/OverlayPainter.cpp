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

OverlayPainter::OverlayPainter(QPainter& painter, double height, const QImage* background)
    : painter_(painter), flip_{height}, background_(background) {
    painter_.setRenderHint(QPainter::Antialiasing, false);
}

void OverlayPainter::paint(const std::vector<DrawPrimitive>& primitives) {
    for (const DrawPrimitive& primitive : primitives) {
        paint(primitive);
    }
}

void OverlayPainter::paint(const DrawPrimitive& primitive) {
    std::visit([this](const auto& p) { paint(p); }, primitive);
}

void OverlayPainter::paint(const draw::FillRect& p) {
    const bool copy = p.operation == Compositing::copy;
    painter_.setCompositionMode(copy ? QPainter::CompositionMode_Source
                                     : QPainter::CompositionMode_SourceOver);
    if (copy && background_) {
        painter_.drawImage(flip_.toQt(p.rect), *background_);
    } else {
        painter_.fillRect(flip_.toQt(p.rect), qColor(p.color));
    }
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void OverlayPainter::paint(const draw::StrokeRect& p) {
    QPen pen(qColor(p.color), p.width);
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
        lines.push_back(QLineF(flip_.toQt(s.from), flip_.toQt(s.to)));
    }
    painter_.drawLines(lines);
}

}  // namespace kalbex
