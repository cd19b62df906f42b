#pragma once

#include <QWidget>

namespace kalbex {

// Window flags of the image windows and their toolbar: frameless, transparent, above normal
// windows without the window manager (override-redirect), never taking the focus when shown.
inline constexpr Qt::WindowFlags floatingPanelFlags =
    Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
    Qt::NoDropShadowWindowHint | Qt::WindowDoesNotAcceptFocus;

// Sets up a floating panel widget; its native window exists afterwards.
void configureFloatingPanel(QWidget& panel);

}  // namespace kalbex
