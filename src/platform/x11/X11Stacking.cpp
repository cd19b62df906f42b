/*
 * Brings the listed windows to the top by comparing the server's current stack with the wanted
 * order. stackOnTop() reduces the root's children to the windows that matter, plan() computes the
 * steps on a copy without talking to the server, and the steps then go out in that order, since
 * each one assumes those before it. Listed windows that are not children of the root take a
 * separate path at the end.
 */
#include "platform/x11/X11Stacking.h"

#include <algorithm>
#include <unordered_set>

#include "platform/x11/XcbSupport.h"

namespace kalbex {

std::vector<X11Stacking::Step> X11Stacking::plan(std::vector<std::uint32_t> stack,
                                                 const std::vector<std::uint32_t>& listed) {
    std::vector<std::uint32_t> wanted;
    for (std::uint32_t window : listed) {
        // Windows missing from the stack are ignored, and a window listed twice counts at its
        // first place.
        if (std::find(stack.begin(), stack.end(), window) != stack.end() &&
            std::find(wanted.begin(), wanted.end(), window) == wanted.end()) {
            wanted.push_back(window);
        }
    }
    std::vector<Step> steps;
    // Each step is also applied to the local stack, so that later checks see the order it leaves.
    // Inserting before the sibling means directly below it, as the stack runs bottom to top.
    auto move = [&](std::uint32_t window, std::uint32_t sibling) {
        stack.erase(std::find(stack.begin(), stack.end(), window));
        auto at = sibling == XCB_NONE ? stack.end() : std::find(stack.begin(), stack.end(), sibling);
        stack.insert(at, window);
        steps.push_back({window, sibling});
    };
    // Works from the top down, so each window is placed under one already settled. With stack {1,
    // 9, 2} and listed {1, 2}, 2 is already on top, 1 has 9 above it, and the single step {1, 2}
    // gives {9, 1, 2}.
    for (std::size_t i = wanted.size(); i-- > 0;) {
        const std::uint32_t window = wanted[i];
        auto at = std::find(stack.begin(), stack.end(), window);
        if (i + 1 == wanted.size()) {
            if (std::next(at) != stack.end()) {
                move(window, XCB_NONE);
            }
            continue;
        }
        const std::uint32_t upper = wanted[i + 1];
        if (std::next(at) == stack.end() || *std::next(at) != upper) {
            move(window, upper);
        }
    }
    return steps;
}

void X11Stacking::stackOnTop(const std::vector<std::uint32_t>& bottomToTop) {
    xcb_connection_t* c = xcb::qtConnection();
    if (!c || bottomToTop.empty()) {
        return;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    auto tree = xcb::own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) {
        return;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    const std::unordered_set<std::uint32_t> listed(bottomToTop.begin(), bottomToTop.end());
    // The server gives each client one id range. With mask 0x1FFFFF and base 0x4600000, window
    // 0x4600007 reduces to the base and is ours.
    auto ours = [&](xcb_window_t w) { return (w & ~setup->resource_id_mask) == setup->resource_id_base; };
    // Other programs' windows from the lowest listed one up: only mapped ones are in the way.
    int lowest = count;
    for (int i = 0; i < count; ++i) {
        if (listed.count(children[i])) {
            lowest = i;
            break;
        }
    }
    std::vector<std::pair<xcb_window_t, xcb_get_window_attributes_cookie_t>> others;
    // All requests go out before the first reply is awaited, which saves a round trip per window.
    // With no listed child, lowest equals count and nothing is asked.
    for (int i = lowest; i < count; ++i) {
        if (!listed.count(children[i]) && !ours(children[i])) {
            others.emplace_back(children[i], xcb_get_window_attributes(c, children[i]));
        }
    }
    std::unordered_set<std::uint32_t> inTheWay;
    for (auto [window, cookie] : others) {
        auto attributes = xcb::own(xcb_get_window_attributes_reply(c, cookie, nullptr));
        // A window destroyed in the meantime has no reply and is not in the way.
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            inTheWay.insert(window);
        }
    }
    std::vector<std::uint32_t> stack;
    for (int i = 0; i < count; ++i) {
        if (listed.count(children[i]) || inTheWay.count(children[i])) {
            stack.push_back(children[i]);
        }
    }
    for (const Step& step : plan(stack, bottomToTop)) {
        if (step.sibling == XCB_NONE) {
            const std::uint32_t values[] = {XCB_STACK_MODE_ABOVE};
            xcb_configure_window(c, step.window, XCB_CONFIG_WINDOW_STACK_MODE, values);
        } else {
            // Values must follow the order of their mask bits: sibling first, then stack mode.
            const std::uint32_t values[] = {step.sibling, XCB_STACK_MODE_BELOW};
            xcb_configure_window(c, step.window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                                 values);
        }
    }
    // Listed windows that are not the root's children (a window manager framed them) are raised as
    // such: the window manager stacks their frames.
    for (std::uint32_t window : bottomToTop) {
        if (std::find(children, children + count, window) == children + count) {
            const std::uint32_t values[] = {XCB_STACK_MODE_ABOVE};
            xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, values);
        }
    }
    xcb_flush(c);
}

}  // namespace kalbex
