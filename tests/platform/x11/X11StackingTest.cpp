/*
 * Tests restacking first as a pure plan, whose steps are replayed on a plain list, and then as
 * live requests to an X server. In the live test the widgets belong to Qt's X connection, while a
 * second connection owns the foreign window, reads the stacking order and counts the
 * ConfigureNotify events of the widgets. The server orders requests only within one connection, so
 * the counts depend on a round trip on Qt's connection before the one on the other.
 */
#include "platform/x11/X11Stacking.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/x11/XcbSupport.h"
#include "platform/x11/support/TestDesktop.h"

namespace kalbex {
namespace {

using Step = X11Stacking::Step;
using test::waitUntil;

// Replays steps on a bottom-to-top list: each takes its window out and puts it back directly below
// its sibling, or on top when the sibling is XCB_NONE. With {2, 1, 3} and the step {2, 3}, the
// removal leaves {1, 3} and the insertion gives {1, 2, 3}. A step's window must be in the list, as
// erasing the end iterator is undefined.
std::vector<std::uint32_t> applied(std::vector<std::uint32_t> stack, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        stack.erase(std::find(stack.begin(), stack.end(), s.window));
        stack.insert(s.sibling == XCB_NONE ? stack.end() : std::find(stack.begin(), stack.end(), s.sibling),
                     s.window);
    }
    return stack;
}

TEST(X11Stacking, PlansOnlyTheMovesThatAreNeeded) {
    // 1, 2, 3: ours, wanted bottom to top; 8, 9: other programs' mapped windows.
    struct Case {
        std::vector<std::uint32_t> stack;
        std::vector<std::uint32_t> wanted;
        std::vector<Step> steps;
        std::vector<std::uint32_t> result;
    };
    // In {1, 2, 3, 9} the foreign 9 covers everything, so 3 goes to the top, 2 below 3 and 1 below
    // 2. In {8, 1, 9, 2, 3} the windows 2 and 3 are over 9 already, so one step that puts 1 below
    // 2 is enough.
    const std::vector<Case> cases{
        {{8, 1, 2, 3}, {1, 2, 3}, {}, {8, 1, 2, 3}},
        {{1, 2, 3, 9}, {1, 2, 3}, {{3, XCB_NONE}, {2, 3}, {1, 2}}, {9, 1, 2, 3}},
        {{2, 1, 3}, {1, 2, 3}, {{2, 3}}, {1, 2, 3}},
        {{1, 3, 2}, {1, 2, 3}, {{3, XCB_NONE}}, {1, 2, 3}},
        {{8, 1, 9, 2, 3}, {1, 2, 3}, {{1, 2}}, {8, 9, 1, 2, 3}},
        {{1, 2}, {1, 7, 2}, {}, {1, 2}},  // 7 is not among the root's children
        {{3, 8}, {3}, {{3, XCB_NONE}}, {8, 3}},
    };
    for (const Case& c : cases) {
        const std::vector<Step> steps = X11Stacking::plan(c.stack, c.wanted);
        EXPECT_EQ(steps, c.steps) << "case with " << c.stack.size() << " windows, top " << c.stack.back();
        EXPECT_EQ(applied(c.stack, steps), c.result);
        // Planning from the finished order must yield no step, or repeated calls would keep
        // restacking.
        EXPECT_TRUE(X11Stacking::plan(c.result, c.wanted).empty());
    }
}

// A round trip: everything sent before has been handled.
void sync(xcb_connection_t* c) {
    // Only the arrival of the reply matters, not its content. xcb allocates it with malloc, so the
    // caller frees it.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// QueryTree lists children from bottom to top, so a later index means a higher window. The ids are
// copied because the array lies inside the reply.
std::vector<xcb_window_t> rootChildren(xcb_connection_t* c) {
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto tree = xcb::own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

// A window missing from the list gives false, so waiting on this also waits for both windows to
// exist.
bool above(const std::vector<xcb_window_t>& stack, xcb_window_t upper, xcb_window_t lower) {
    auto u = std::find(stack.begin(), stack.end(), upper);
    auto l = std::find(stack.begin(), stack.end(), lower);
    return u != stack.end() && l != stack.end() && u > l;
}

// Restacking a window tells the compositing manager to repaint all of it: a call with everything in
// place must not restack anything, and another program's window on top goes below ours.
TEST(X11Stacking, StacksOursOnTopAndLeavesThemAloneWhenInPlace) {
    std::vector<std::unique_ptr<QWidget>> windows;
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 3; ++i) {
        // Bypassing the window manager keeps each widget a direct child of the root, where
        // rootChildren finds it, and keeps its restacking from being redirected.
        auto w = std::make_unique<QWidget>(
            nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        w->setGeometry(100 + 50 * i, 100, 200, 200);
        w->show();
        ids.push_back(std::uint32_t(w->winId()));
        windows.push_back(std::move(w));
    }
    test::TestDesktop desktop;
    xcb_connection_t* other = desktop.connection();
    const xcb_window_t foreign = desktop.createWindow(QRect(120, 120, 100, 100), 0x808080);
    const std::uint32_t watch[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    for (std::uint32_t id : ids) {
        // Event masks are kept per client, so this selection leaves Qt's own on the same windows
        // untouched.
        xcb_change_window_attributes(other, id, XCB_CW_EVENT_MASK, watch);
    }
    xcb_flush(other);
    ASSERT_TRUE(waitUntil([&] { return above(rootChildren(other), foreign, ids.back()); }));

    // Listed in the reverse order of their creation, under another program's window.
    const std::vector<std::uint32_t> wanted{ids[2], ids[1], ids[0]};
    X11Stacking::stackOnTop(wanted);
    ASSERT_TRUE(waitUntil([&] {
        auto stack = rootChildren(other);
        return above(stack, ids[0], ids[1]) && above(stack, ids[1], ids[2]) && above(stack, ids[2], foreign);
    }));

    // Empties the event queue of the second connection and counts the configure events for our
    // windows. The mask 0x7F drops the bit that marks events sent by another client.
    auto configureNotifies = [&] {
        sync(other);
        int n = 0;
        while (auto* event = xcb_poll_for_event(other)) {
            n += (event->response_type & 0x7F) == XCB_CONFIGURE_NOTIFY &&
                 std::find(ids.begin(), ids.end(),
                           reinterpret_cast<xcb_configure_notify_event_t*>(event)->window) != ids.end();
            std::free(event);
        }
        return n;
    };
    // Throws away the events of the restacking above, so that the next count covers only the
    // second call.
    configureNotifies();
    X11Stacking::stackOnTop(wanted);
    // Without this round trip the other connection could be answered before Qt's requests are
    // handled, and the count would be 0 too early.
    sync(xcb::qtConnection());
    EXPECT_EQ(configureNotifies(), 0);

    // An unmapped window of another program on top is not in the way.
    xcb_unmap_window(other, foreign);
    const std::uint32_t top[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(other, foreign, XCB_CONFIG_WINDOW_STACK_MODE, top);
    // The unmapping and raising must be done before stackOnTop looks at the stack through a
    // different connection.
    sync(other);
    configureNotifies();
    X11Stacking::stackOnTop(wanted);
    sync(xcb::qtConnection());
    EXPECT_EQ(configureNotifies(), 0);
}

}  // namespace
}  // namespace kalbex
