// kalbex-wait-selection NAME...: waits until every named selection has an owner on the display in
// DISPLAY (a compositor, window manager or tray has started), at most 20 seconds. Exit 0 when all
// have one, 1 otherwise.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "kalbex-wait-selection: cannot connect to the display\n");
        return 1;
    }
    std::vector<xcb_atom_t> atoms;
    for (int i = 1; i < argc; ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::strlen(argv[i]), argv[i]), nullptr);
        atoms.push_back(reply ? reply->atom : XCB_NONE);
        std::free(reply);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (std::size_t i = 0; i < atoms.size();) {
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atoms[i]), nullptr);
        bool owned = owner && owner->owner != XCB_NONE;
        std::free(owner);
        if (owned) {
            ++i;
            continue;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "kalbex-wait-selection: nobody owns %s\n", argv[i + 1]);
            xcb_disconnect(connection);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    xcb_disconnect(connection);
    return 0;
}
