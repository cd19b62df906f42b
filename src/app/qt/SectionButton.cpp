/*
 * Draws a settings tab by hand, a symbol above its title, from the button's checked, hover and
 * focus states. A click is reported but checks nothing here, since nextCheckState is empty;
 * SettingsView::showSection sets the checked tab once the section has changed.
 */
#include "app/qt/SectionButton.h"

#include <QPainter>

#include "app/qt/SettingsStyle.h"

namespace kalbex {

namespace {
constexpr int buttonHeight = 40;
constexpr int symbolSize = 16;
constexpr int spacing = 5;
}  // namespace

SectionButton::SectionButton(const QString& title, settings::Symbol symbol, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol) {
    setText(title);
    setCheckable(true);
    setFont(settings::font(11, QFont::Medium));
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
}

QSize SectionButton::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 12, buttonHeight};
}

QSize SectionButton::minimumSizeHint() const {
    return sizeHint();
}

void SectionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Checked wins over hover, so the shown tab stays at 0.16 under the mouse. With keyboard focus
    // alone the fill is fully transparent and just the ring shows.
    const double opacity = isChecked() ? 0.16 : underMouse() ? 0.07 : 0.0;
    if (opacity > 0 || hasFocus()) {
        painter.setPen(hasFocus() ? QPen(settings::accent(*this), 1.5) : Qt::NoPen);
        painter.setBrush(settings::primary(*this, opacity));
        // Inset by half of the 1.5 pen, so the focus ring is not cut off at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    }
    const QFontMetrics metrics = fontMetrics();
    const int contentHeight = symbolSize + spacing + metrics.height();
    // With a text height of 13 the content is 16 + 5 + 13 = 34 high and starts at 3.
    const int top = (buttonHeight - contentHeight) / 2;
    const QColor ink = settings::primary(*this, isChecked() ? 1.0 : 0.8);
    settings::drawSymbol(painter, symbol_, QRectF((width() - symbolSize) / 2.0, top, symbolSize, symbolSize),
                         ink);
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRect(0, top + symbolSize + spacing, width(), metrics.height()), Qt::AlignCenter,
                     metrics.elidedText(text(), Qt::ElideRight, width()));
}

}  // namespace kalbex
