#pragma once

// Small pieces every X11 service needs: Qt's connection, owned replies, atoms, checked requests and
// whether a compositing manager runs.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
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

// Qt's own connection and the default screen's root; null / 0 on another Qt platform.
xcb_connection_t* qtConnection();
xcb_window_t rootOf(xcb_connection_t* connection);

// The atom of a name, created when missing; XCB_NONE when the server did not answer. With
// onlyIfExists the atom is not created.
xcb_atom_t atom(xcb_connection_t* connection, std::string_view name, bool onlyIfExists = false);

// Sends nothing of its own: waits for the request's outcome and tells whether it succeeded.
bool succeeded(xcb_connection_t* connection, xcb_void_cookie_t cookie);

// The screen number of $DISPLAY (the part after the dot), 0 when there is none.
int defaultScreenNumber();

// Whether a compositing manager owns _NET_WM_CM_S<n> of the default screen.
bool compositorRunning(xcb_connection_t* connection);

}  // namespace kalbex::xcb
