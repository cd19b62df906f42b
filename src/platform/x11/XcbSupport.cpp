#include "platform/x11/XcbSupport.h"

#include <QGuiApplication>
#include <string>

namespace kalbex::xcb {

xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootOf(xcb_connection_t* connection) {
    if (!connection) {
        return XCB_NONE;
    }
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name, bool onlyIfExists) {
    auto reply = own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, onlyIfExists, std::uint16_t(name.size()), name.data()),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_NONE);
}

bool succeeded(xcb_connection_t* connection, xcb_void_cookie_t cookie) {
    return !own(xcb_request_check(connection, cookie));
}

int defaultScreenNumber() {
    const char* display = std::getenv("DISPLAY");
    if (!display) {
        return 0;
    }
    const std::string d(display);
    if (auto dot = d.rfind('.'); dot != std::string::npos && dot > d.rfind(':')) {
        return std::atoi(d.c_str() + dot + 1);
    }
    return 0;
}

bool compositorRunning(xcb_connection_t* connection) {
    const xcb_atom_t selection =
        atom(connection, "_NET_WM_CM_S" + std::to_string(defaultScreenNumber()), true);
    if (selection == XCB_NONE) {
        return false;
    }
    auto owner = own(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    return owner && owner->owner != XCB_NONE;
}

}  // namespace kalbex::xcb
