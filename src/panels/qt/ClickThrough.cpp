#include "panels/qt/ClickThrough.h"

#include <QWidget>
#include <QWindow>

namespace kalbex {

void setClickThrough(QWidget& window, bool clickThrough) {
    QWindow* handle = window.windowHandle();
    if (!handle) {
        return;
    }
    // QWidget::setWindowFlag would unmap and map the window again, which flickers.
    Qt::WindowFlags flags = handle->flags();
    flags.setFlag(Qt::WindowTransparentForInput, clickThrough);
    if (flags != handle->flags()) {
        handle->setFlags(flags);
    }
}

}  // namespace kalbex
