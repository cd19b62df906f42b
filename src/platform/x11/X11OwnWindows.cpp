/*
 * Splits the root window's children into this program's windows and everyone else's, asking the X
 * server on the connection the caller passes in. stack() collects the viewable children and gives
 * them to owned(), which tests the windows themselves and then up to two levels inside them
 * through ownedDirectly(). Requests for a list of windows are all sent before the first reply is
 * read, so a list costs about one round trip instead of one per window. mutex_ is held only to
 * copy or change the shared sets and atoms, not while a reply is awaited.
 */
#include "platform/x11/X11OwnWindows.h"

#include <unistd.h>

#include "platform/x11/XcbSupport.h"

namespace kalbex {

namespace {

// The children of each window, bottom to top; a window that went away has none.
std::vector<std::vector<xcb_window_t>> children(xcb_connection_t* c,
                                                const std::vector<xcb_window_t>& windows) {
    std::vector<xcb_query_tree_cookie_t> cookies;
    for (xcb_window_t w : windows) {
        cookies.push_back(xcb_query_tree(c, w));
    }
    std::vector<std::vector<xcb_window_t>> result;
    // Replies are read in the order of `windows`, and a failed one still adds an empty list, so
    // result[i] belongs to windows[i]. owned() relies on this to trace a child back to its
    // top-level window.
    for (auto cookie : cookies) {
        auto reply = xcb::own(xcb_query_tree_reply(c, cookie, nullptr));
        std::vector<xcb_window_t> list;
        if (reply) {
            xcb_window_t* kids = xcb_query_tree_children(reply.get());
            list.assign(kids, kids + xcb_query_tree_children_length(reply.get()));
        }
        result.push_back(std::move(list));
    }
    return result;
}

}  // namespace

void X11OwnWindows::add(xcb_window_t window) {
    std::lock_guard lock(mutex_);
    declared_.insert(window);
}

void X11OwnWindows::remove(xcb_window_t window) {
    std::lock_guard lock(mutex_);
    declared_.erase(window);
    // X ids can be reused, so a blank mark left behind would apply to a later window that gets the
    // same id.
    blank_.erase(window);
}

void X11OwnWindows::setBlank(xcb_window_t window, bool blank) {
    std::lock_guard lock(mutex_);
    if (blank) {
        blank_.insert(window);
    } else {
        blank_.erase(window);
    }
}

X11OwnWindows::Atoms X11OwnWindows::atoms(xcb_connection_t* connection) {
    {
        // The lock is dropped while the server is asked. At worst two threads both ask and both
        // store their answer.
        std::lock_guard lock(mutex_);
        if (atoms_) {
            return *atoms_;
        }
    }
    Atoms atoms{xcb::atom(connection, "_NET_WM_PID"), xcb::atom(connection, "WM_STATE")};
    std::lock_guard lock(mutex_);
    atoms_ = atoms;
    return atoms;
}

// Windows whose _NET_WM_PID is ours or that were declared; the answers for a batch of windows. With
// `managedOnly`, only windows a window manager manages (they carry WM_STATE) can answer yes.
std::vector<bool> X11OwnWindows::ownedDirectly(xcb_connection_t* c, const std::vector<xcb_window_t>& windows,
                                               bool managedOnly) {
    const Atoms names = atoms(c);
    std::vector<xcb_get_property_cookie_t> cookies;
    std::vector<xcb_get_property_cookie_t> stateCookies;
    for (xcb_window_t w : windows) {
        cookies.push_back(xcb_get_property(c, 0, w, names.pid, XCB_ATOM_CARDINAL, 0, 1));
        if (managedOnly) {
            // A read of length zero fetches no data: the type in the reply is enough to tell
            // whether the property exists.
            stateCookies.push_back(xcb_get_property(c, 0, w, names.wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
        }
    }
    std::set<xcb_window_t> declared;
    {
        std::lock_guard lock(mutex_);
        declared = declared_;
    }
    std::vector<bool> result;
    const auto pid = static_cast<std::uint32_t>(getpid());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        auto reply = xcb::own(xcb_get_property_reply(c, cookies[i], nullptr));
        bool ours = declared.count(windows[i]) > 0 || xcb::value32(reply.get()) == pid;
        if (managedOnly) {
            auto state = xcb::own(xcb_get_property_reply(c, stateCookies[i], nullptr));
            // A window of ours without WM_STATE, such as a tray icon embedded in a panel, answers
            // no here and so does not make the panel ours. This holds for declared windows too.
            ours = ours && state && state->type != XCB_NONE;
        }
        result.push_back(ours);
    }
    return result;
}

// A top-level window is ours itself, or (a window-manager frame) holds a managed window of ours up to
// two levels inside it.
std::vector<bool> X11OwnWindows::owned(xcb_connection_t* connection, const std::vector<xcb_window_t>& tops) {
    std::vector<bool> result = ownedDirectly(connection, tops, false);
    std::vector<xcb_window_t> parents;
    // topOf[i] is the index in `tops` of the window that parents[i] is or lies inside. With tops
    // {A, B, C} and only B ours directly, parents is {A, C} and topOf {0, 2}; a managed window of
    // ours inside C then sets result[2].
    std::vector<std::size_t> topOf;
    for (std::size_t i = 0; i < tops.size(); ++i) {
        if (!result[i]) {
            parents.push_back(tops[i]);
            topOf.push_back(i);
        }
    }
    for (int depth = 0; depth < 2 && !parents.empty(); ++depth) {
        auto kids = children(connection, parents);
        std::vector<xcb_window_t> next;
        std::vector<std::size_t> nextTop;
        for (std::size_t p = 0; p < kids.size(); ++p) {
            for (xcb_window_t k : kids[p]) {
                next.push_back(k);
                nextTop.push_back(topOf[p]);
            }
        }
        std::vector<bool> mine = ownedDirectly(connection, next, true);
        parents.clear();
        topOf.clear();
        for (std::size_t k = 0; k < next.size(); ++k) {
            if (mine[k]) {
                // Answers only ever change from false to true, so a sibling that does not match
                // cannot undo a match.
                result[nextTop[k]] = true;
            } else {
                parents.push_back(next[k]);
                topOf.push_back(nextTop[k]);
            }
        }
    }
    return result;
}

std::optional<X11OwnWindows::Stack> X11OwnWindows::stack(xcb_connection_t* connection, xcb_window_t root) {
    auto tree = xcb::own(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree) {
        return std::nullopt;
    }
    xcb_window_t* c = xcb_query_tree_children(tree.get());
    std::vector<xcb_window_t> all(c, c + xcb_query_tree_children_length(tree.get()));
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    for (xcb_window_t w : all) {
        cookies.push_back(xcb_get_window_attributes(connection, w));
    }
    std::vector<TopLevel> viewable;
    std::vector<xcb_window_t> ids;
    for (std::size_t i = 0; i < all.size(); ++i) {
        auto a = xcb::own(xcb_get_window_attributes_reply(connection, cookies[i], nullptr));
        // A window destroyed since the tree was queried has no reply and drops out. Input-only
        // windows have no content to capture, so they are left out as well. `ids` and `viewable`
        // grow together, which lets mine[i] below speak for viewable[i].
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT) {
            viewable.push_back({all[i], a->visual});
            ids.push_back(all[i]);
        }
    }
    std::vector<bool> mine = owned(connection, ids);
    std::set<xcb_window_t> blank;
    {
        std::lock_guard lock(mutex_);
        blank = blank_;
    }
    Stack stack;
    for (std::size_t i = 0; i < viewable.size(); ++i) {
        if (mine[i]) {
            // One window of ours that is not blank is enough: with one blank and one not,
            // oursShown is true; with only blank ones it stays false. Blank windows still stay out
            // of `others`.
            stack.oursShown = stack.oursShown || !blank.count(viewable[i].window);
        } else {
            stack.others.push_back(viewable[i]);
        }
    }
    return stack;
}

}  // namespace kalbex
