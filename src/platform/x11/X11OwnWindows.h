#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace kalbex {

// Which top-level windows of the X screen are this program's, so that captures can leave them out:
// those whose _NET_WM_PID is this process, those declared with add(), and window-manager frames
// with a managed window of ours inside. A window of ours embedded in another program's window (our
// tray icon in a panel) leaves that window in.
//
// Holds no connection: every query runs on the connection it is given, so still and live captures
// on their own connections and threads can share one filter. add() and remove() may come from any
// thread.
class X11OwnWindows {
  public:
    struct TopLevel {
        xcb_window_t window = XCB_NONE;
        xcb_visualid_t visual = 0;
    };

    // The screen's viewable top-level windows as a capture sees them.
    struct Stack {
        std::vector<TopLevel> others;  // not ours, bottom to top
        bool oursShown = false;        // whether any of ours is viewable
    };

    void add(xcb_window_t window);
    void remove(xcb_window_t window);
    // A window of ours that shows nothing now (transparent everywhere, and shown so by the
    // compositor): its being viewable does not count as ours shown.
    void setBlank(xcb_window_t window, bool blank);

    // The viewable input-output children of the root; absent when the server did not answer.
    std::optional<Stack> stack(xcb_connection_t* connection, xcb_window_t root);

    // For each of the root's children given, whether it is ours.
    std::vector<bool> owned(xcb_connection_t* connection, const std::vector<xcb_window_t>& tops);

  private:
    struct Atoms {
        xcb_atom_t pid = XCB_NONE;
        xcb_atom_t wmState = XCB_NONE;
    };

    Atoms atoms(xcb_connection_t* connection);
    std::vector<bool> ownedDirectly(xcb_connection_t* connection, const std::vector<xcb_window_t>& windows,
                                    bool managedOnly);

    std::mutex mutex_;
    std::set<xcb_window_t> declared_;  // guarded by mutex_
    std::set<xcb_window_t> blank_;     // guarded by mutex_
    std::optional<Atoms> atoms_;       // guarded by mutex_; atoms hold for every connection
};

}  // namespace kalbex
