/*
 * Paints a checkable button as a track and a knob, both taken from the widget's state at each
 * paint, so the knob jumps without animation.
 */
#include "app/qt/ToggleSwitch.h"

#include <QPainter>

#include "app/qt/SettingsStyle.h"

namespace kalbex {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    painter.setPen(hasFocus() ? QPen(settings::accent(*this), 1.5) : QPen(settings::primary(*this, 0.12), 1));
    painter.setBrush(isChecked() ? settings::accent(*this) : settings::primary(*this, 0.14));
    painter.drawRoundedRect(track, radius, radius);
    // At 32 by 18 the track is 31 by 17 and the knob 13 wide; its left edge is at 2.5 when off and
    // 16.5 when on.
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(235, 235, 235));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

}  // namespace kalbex
