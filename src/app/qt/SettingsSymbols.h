#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace kalbex::settings {

// The small line pictures of the settings, drawn to fit a square so they stay sharp at any scale.
enum class Symbol {
    general,     // three sliders
    appearance,  // a half-filled circle
    shortcuts,   // a keyboard
    about,       // an "i" in a circle
    warning,     // an exclamation mark in a triangle
    power,       // the quit button
};

void drawSymbol(QPainter& painter, Symbol symbol, const QRectF& square, const QColor& color);

// The pictures of the two measurement units: an interface control measured in points, and the
// magnified pixels of a captured image.
void drawScreenPointsPreview(QPainter& painter, const QRectF& area);
void drawImagePixelsPreview(QPainter& painter, const QRectF& area);

// The program's icon: the tray's crosshair on a dark rounded square.
void drawAppIcon(QPainter& painter, const QRectF& square);

}  // namespace kalbex::settings
