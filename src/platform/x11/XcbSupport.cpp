/*
 * Small helpers that find the connection, screen and root window and turn request and reply pairs
 * into plain values. Replies go through own(), and a failed query comes back as an empty value,
 * XCB_NONE or false instead of an error. Each query waits for its answer, so it costs a round trip
 * to the server.
 */
#include "platform/x11/XcbSupport.h"

#include <QGuiApplication>
#include <cstring>
#include <string>

namespace kalbex::xcb {

SharedConnection connect(int* screenNumber) {
    SharedConnection connection(xcb_connect(nullptr, screenNumber), &xcb_disconnect);
    // xcb_connect answers an object in an error state instead of null; it still has to be closed.
    return xcb_connection_has_error(connection.get()) ? nullptr : connection;
}

xcb_connection_t* qtConnection() {
    // Null before the application object exists, and on platforms other than X11. The connection
    // remains Qt's, so callers must not close it.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootOf(xcb_connection_t* connection) {
    if (!connection) {
        return XCB_NONE;
    }
    const xcb_screen_t* screen = screenOf(connection, defaultScreenNumber());
    // Falls back to the first screen when DISPLAY names one the server lacks.
    return screen ? screen->root : xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

xcb_screen_t* screenOf(xcb_connection_t* connection, int screenNumber) {
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && roots.rem; ++i) {
        xcb_screen_next(&roots);
    }
    return roots.rem ? roots.data : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name, bool onlyIfExists) {
    auto reply = own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, onlyIfExists, std::uint16_t(name.size()), name.data()),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_NONE);
}

bool succeeded(xcb_connection_t* connection, xcb_void_cookie_t cookie) {
    // Needs the cookie of a checked request, and blocks until the server has handled it.
    return !own(xcb_request_check(connection, cookie));
}

std::optional<std::uint32_t> value32(const xcb_get_property_reply_t* reply) {
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply) != 4) {
        return std::nullopt;
    }
    std::uint32_t value;
    std::memcpy(&value, xcb_get_property_value(reply), 4);
    return value;
}

std::optional<std::uint32_t> readValue32(xcb_connection_t* connection, xcb_window_t window,
                                         xcb_atom_t property, xcb_atom_t type) {
    // Asks for one 32-bit unit, so a longer property yields its first value. A property of another
    // type comes back without data, which value32() turns into an absent value.
    auto reply = own(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1), nullptr));
    return value32(reply.get());
}

void discardEvents(xcb_connection_t* connection) {
    while (own(xcb_poll_for_event(connection))) {
    }
}

int defaultScreenNumber() {
    const char* display = std::getenv("DISPLAY");
    if (!display) {
        return 0;
    }
    const std::string d(display);
    // The screen number follows a dot after the last colon: ":0.1" gives 1 and ":0" gives 0, while
    // the dot in "my.host:0" belongs to the host name.
    if (auto dot = d.rfind('.'); dot != std::string::npos && dot > d.rfind(':')) {
        return std::atoi(d.c_str() + dot + 1);
    }
    return 0;
}

bool compositorRunning(xcb_connection_t* connection) {
    const xcb_atom_t selection =
        atom(connection, "_NET_WM_CM_S" + std::to_string(defaultScreenNumber()), true);
    // If nobody ever created the atom, no selection owner can exist, and the second query is
    // spared.
    return selection != XCB_NONE && compositorRunning(connection, selection);
}

xcb_atom_t compositorSelection(xcb_connection_t* connection) {
    // Creates the atom if needed, so callers get a usable one before a compositor has started.
    return atom(connection, "_NET_WM_CM_S" + std::to_string(defaultScreenNumber()));
}

bool compositorRunning(xcb_connection_t* connection, xcb_atom_t selection) {
    auto owner = own(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    return owner && owner->owner != XCB_NONE;
}

}  // namespace kalbex::xcb
