/*
 * Paints a square button by hand: a capsule while it is hovered, pressed or focused, then the
 * symbol on top.
 */
#include "app/qt/SymbolButton.h"

#include <QPainter>

#include "app/qt/SettingsStyle.h"

namespace kalbex {

namespace {
constexpr int padding = 6;
}

SymbolButton::SymbolButton(settings::Symbol symbol, int symbolSize, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), symbolSize_(symbolSize) {
    setFocusPolicy(Qt::TabFocus);
    // Makes Qt repaint when the pointer enters or leaves, which the underMouse() test in
    // paintEvent depends on.
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
}

QSize SymbolButton::sizeHint() const {
    // A symbol of 16 gives a 28 by 28 button, with the symbol drawn at (6, 6).
    return {symbolSize_ + 2 * padding, symbolSize_ + 2 * padding};
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse() || hasFocus()) {
        painter.setPen(hasFocus() ? QPen(settings::accent(*this), 1.5) : Qt::NoPen);
        painter.setBrush(settings::primary(*this, isDown() ? 0.16 : 0.08));
        // The inset is half the focus stroke, so the stroke is not clipped.
        const QRectF capsule = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    }
    settings::drawSymbol(painter, symbol_, QRectF(padding, padding, symbolSize_, symbolSize_),
                         settings::primary(*this, 0.85));
}

}  // namespace kalbex
