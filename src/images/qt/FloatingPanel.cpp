#include "images/qt/FloatingPanel.h"

#include <QWindow>

namespace kalbex {

void configureFloatingPanel(QWidget& panel) {
    panel.setAttribute(Qt::WA_TranslucentBackground);
    panel.setAttribute(Qt::WA_ShowWithoutActivating);
    panel.setAttribute(Qt::WA_AlwaysShowToolTips);
    panel.setFocusPolicy(Qt::NoFocus);
    panel.winId();
}

void setIgnoresMouse(QWidget& panel, bool ignores) {
    QWindow* window = panel.windowHandle();
    if (!window) {
        return;
    }
    // QWidget::setWindowFlag would unmap and map the window again, which flickers.
    Qt::WindowFlags flags = window->flags();
    flags.setFlag(Qt::WindowTransparentForInput, ignores);
    if (flags != window->flags()) {
        window->setFlags(flags);
    }
}

}  // namespace kalbex
