#pragma once

// Small pieces every X11 service needs: Qt's connection, connections of our own, owned replies,
// atoms, property reads, checked requests and whether a compositing manager runs.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

namespace kalbex::xcb {

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};

// An xcb reply, event or error, freed when it goes.
template <typename T>
using Owned = std::unique_ptr<T, FreeReply>;

template <typename T>
Owned<T> own(T* p) {
    return Owned<T>(p);
}

// A connection of our own, closed when its last holder lets go (read memory still attached to the
// server may hold it past its first owner).
using SharedConnection = std::shared_ptr<xcb_connection_t>;

// Connects to $DISPLAY; null when the server cannot be reached. `screenNumber` receives the number
// of the display's default screen.
SharedConnection connect(int* screenNumber = nullptr);

// Qt's own connection and the default screen's root; null / 0 on another Qt platform.
xcb_connection_t* qtConnection();
xcb_window_t rootOf(xcb_connection_t* connection);

// The screen of that number, null when the server has none.
xcb_screen_t* screenOf(xcb_connection_t* connection, int screenNumber);

// The atom of a name, created when missing; XCB_NONE when the server did not answer. With
// onlyIfExists the atom is not created.
xcb_atom_t atom(xcb_connection_t* connection, std::string_view name, bool onlyIfExists = false);

// Sends nothing of its own: waits for the request's outcome and tells whether it succeeded.
bool succeeded(xcb_connection_t* connection, xcb_void_cookie_t cookie);

// The single 32-bit value of a property reply (a window, a pixmap, a cardinal); absent when the
// property is missing or holds something else.
std::optional<std::uint32_t> value32(const xcb_get_property_reply_t* reply);

// Reads a property holding one 32-bit value of that type; a round trip.
std::optional<std::uint32_t> readValue32(xcb_connection_t* connection, xcb_window_t window,
                                         xcb_atom_t property, xcb_atom_t type);

// Drops every event and error waiting on the connection. Errors of unchecked requests about windows
// that went away meanwhile arrive this way on a connection nobody else reads.
void discardEvents(xcb_connection_t* connection);

// The screen number of $DISPLAY (the part after the dot), 0 when there is none.
int defaultScreenNumber();

// Whether a compositing manager owns _NET_WM_CM_S<n> of the default screen.
bool compositorRunning(xcb_connection_t* connection);
// The same with the selection's atom (from compositorSelection) kept by the caller: one round trip
// less for those who ask often.
xcb_atom_t compositorSelection(xcb_connection_t* connection);
bool compositorRunning(xcb_connection_t* connection, xcb_atom_t selection);

}  // namespace kalbex::xcb
