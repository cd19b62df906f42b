#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace kalbex::settings {

// The settings are laid out in logical pixels, so text and the fixed widths scale together on
// scaled screens.
inline constexpr int viewWidth = 340;
inline constexpr int viewPadding = 14;
inline constexpr int contentWidth = viewWidth - 2 * viewPadding;

// The application font at a size in logical pixels.
QFont font(int pixels, QFont::Weight weight = QFont::Normal);

// The text colour of the widget's palette at an opacity: the "primary" foreground and its tints.
QColor primary(const QWidget& widget, double opacity = 1.0);
// Text of lesser importance.
QColor secondary(const QWidget& widget);
// The tint of selected and active controls.
QColor accent(const QWidget& widget);
// Warnings (the session's message) and refusals (the preferences' error).
QColor warning();
QColor failure();

}  // namespace kalbex::settings
