/*
 * Sizes and paints a push button by hand. The size hints come from the text width and fixed
 * paddings, and paintEvent derives fill, border and text colour afresh from the pressed, hovered,
 * highlighted, focused and enabled states.
 */
#include "app/qt/CapsuleButton.h"

#include <QPainter>

#include "app/qt/SettingsStyle.h"

namespace kalbex {

namespace {
constexpr int buttonHeight = 22;
constexpr int sidePadding = 10;
}  // namespace

CapsuleButton::CapsuleButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setFont(settings::font(12));
    // Makes Qt repaint when the pointer enters or leaves, which the underMouse() test in
    // paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    // Clicks act without leaving a focus ring behind; Tab still reaches the button.
    setFocusPolicy(Qt::TabFocus);
}

QSize CapsuleButton::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 2 * sidePadding + 2, buttonHeight};
}

QSize CapsuleButton::minimumSizeHint() const {
    // Leaves no room for the text, so a layout may squeeze the button and paintEvent then elides.
    return {2 * sidePadding, buttonHeight};
}

void CapsuleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = frame.height() / 2;
    QColor fill = settings::primary(*this, isDown() ? 0.16 : underMouse() && isEnabled() ? 0.1 : 0.06);
    QColor border = settings::primary(*this, 0.2);
    double borderWidth = 1;
    // Highlighting wins over keyboard focus, which would change only the border colour.
    if (highlighted()) {
        fill = settings::accent(*this);
        fill.setAlphaF(0.14f);
        border = settings::accent(*this);
        borderWidth = 1.5;
    } else if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        border = settings::accent(*this);
    }
    painter.setPen(QPen(border, borderWidth));
    painter.setBrush(fill);
    // Keeps the stroke's outer edge on the widget's edge: a width of 1 adds no inset, 1.5 adds
    // 0.25.
    painter.drawRoundedRect(frame.adjusted(borderWidth / 2 - 0.5, borderWidth / 2 - 0.5,
                                           0.5 - borderWidth / 2, 0.5 - borderWidth / 2),
                            radius, radius);
    painter.setPen(isEnabled() ? settings::primary(*this) : settings::primary(*this, 0.35));
    painter.setFont(font());
    const QRect textArea = rect().adjusted(sidePadding, 0, -sidePadding, 0);
    painter.drawText(textArea, Qt::AlignCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textArea.width()));
}

}  // namespace kalbex
