/*
 * Reads the desktop's XSETTINGS property from the window that owns the settings selection and
 * takes the reduced-motion answer from it. reduceMotion() keeps that answer for a second, so
 * frequent calls seldom wait for the server.
 */
#include "platform/x11/X11ReduceMotion.h"

#include <span>
#include <string>

#include "platform/XSettings.h"
#include "platform/x11/XcbSupport.h"

namespace kalbex {

X11ReduceMotion::X11ReduceMotion(xcb_connection_t* connection) : connection_(connection) {}

bool X11ReduceMotion::reduceMotion() {
    const auto now = std::chrono::steady_clock::now();
    if (!readAt_ || now - *readAt_ > std::chrono::seconds(1)) {
        // Set whatever read() finds, so a false from a failed read is also kept for a second.
        readAt_ = now;
        value_ = read();
    }
    return value_;
}

bool X11ReduceMotion::read() {
    if (!connection_) {
        return false;
    }
    // Each screen has its own selection: screen 0 gives _XSETTINGS_S0.
    const std::string selection = "_XSETTINGS_S" + std::to_string(xcb::defaultScreenNumber());
    const xcb_atom_t selectionAtom = xcb::atom(connection_, selection, true);
    const xcb_atom_t settings = xcb::atom(connection_, "_XSETTINGS_SETTINGS", true);
    if (selectionAtom == XCB_NONE || settings == XCB_NONE) {
        return false;
    }
    auto owner = xcb::own(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, selectionAtom), nullptr));
    if (!owner || owner->owner == XCB_NONE) {
        return false;
    }
    auto reply = xcb::own(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, owner->owner, settings, settings, 0, 1 << 16),
        nullptr));
    // A property that does not exist comes back with format 0 and ends here too.
    if (!reply || reply->format != 8) {
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
    return xsettingsReduceMotion(
        std::span<const std::uint8_t>(bytes, std::size_t(xcb_get_property_value_length(reply.get()))));
}

}  // namespace kalbex
