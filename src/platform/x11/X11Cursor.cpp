/*
 * Converts a global point to physical pixels and warps the pointer there over Qt's X connection;
 * without one it does nothing.
 */
#include "platform/x11/X11Cursor.h"

#include <xcb/xcb.h>

#include "platform/qt/QtCoordinates.h"
#include "platform/x11/XcbSupport.h"

namespace kalbex {

void X11Cursor::moveTo(Point point) {
    xcb_connection_t* connection = xcb::qtConnection();
    if (!connection) {
        return;
    }
    QPoint physical = QtCoordinates::current().toPhysical(point);
    // Announced before the warp is sent, so the tracker is ready when the resulting motion
    // arrives.
    if (tracker_) {
        tracker_->expectWarp(physical);
    }
    // With the root as destination and no source window, the coordinates are absolute.
    xcb_warp_pointer(connection, XCB_NONE, xcb::rootOf(connection), 0, 0, 0, 0,
                     static_cast<std::int16_t>(physical.x()), static_cast<std::int16_t>(physical.y()));
    xcb_flush(connection);
}

}  // namespace kalbex
