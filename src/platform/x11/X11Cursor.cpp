#include "platform/x11/X11Cursor.h"

#include <xcb/xcb.h>

#include <QGuiApplication>

#include "platform/qt/QtCoordinates.h"

namespace kalbex {

void X11Cursor::moveTo(Point point) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return;
    }
    QPoint physical = QtCoordinates::current().toPhysical(point);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_warp_pointer(connection, XCB_NONE, root, 0, 0, 0, 0, static_cast<std::int16_t>(physical.x()),
                     static_cast<std::int16_t>(physical.y()));
    xcb_flush(connection);
}

}  // namespace kalbex
