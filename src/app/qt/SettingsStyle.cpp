/*
 * Derives the settings' fonts and text tints from the application font and the given widget's
 * palette, with two fixed colours for warnings and failures.
 */
#include "app/qt/SettingsStyle.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace kalbex::settings {

QFont font(int pixels, QFont::Weight weight) {
    QFont f = QApplication::font();
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

QColor primary(const QWidget& widget, double opacity) {
    QColor c = widget.palette().color(QPalette::WindowText);
    // Multiplies the palette's own alpha: a text colour at 0.8 with opacity 0.5 ends at 0.4.
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

QColor secondary(const QWidget& widget) {
    return primary(widget, 0.6);
}

QColor accent(const QWidget& widget) {
    return widget.palette().color(QPalette::Highlight);
}

QColor warning() {
    return {214, 120, 0};
}

QColor failure() {
    return {208, 40, 40};
}

}  // namespace kalbex::settings
