/*
 * Prepares a widget as a see-through panel, with translucency set before winId() makes Qt create
 * the native window.
 */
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

}  // namespace kalbex
