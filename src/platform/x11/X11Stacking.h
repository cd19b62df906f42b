#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

namespace kalbex {

// Puts windows of ours on top of the screen's stack in the given order (bottom to top), moving only
// those not already in place. A compositing manager repaints the whole of a window each time it is
// restacked, which for a display-sized overlay costs tens of milliseconds of the X server's time; a
// plain raise of every window in turn would restack most of them at each call.
//
// Windows of ours that are not listed (popups, hidden windows) and unmapped windows of other
// programs may stay anywhere; a mapped window of another program above or between the listed ones
// is put below them.
class X11Stacking {
  public:
    // On Qt's connection; does nothing without one.
    static void stackOnTop(const std::vector<std::uint32_t>& bottomToTop);

    // One restacking step: `window` directly below `sibling`, or on top of all when sibling is
    // XCB_NONE.
    struct Step {
        std::uint32_t window;
        std::uint32_t sibling;
        friend bool operator==(const Step&, const Step&) = default;
    };
    // The steps, in order, that bring the listed windows found in `stack` on top of it in the listed
    // order. `stack` is the root's children, bottom to top, without the windows that may stay
    // anywhere. Windows already in place do not move.
    static std::vector<Step> plan(std::vector<std::uint32_t> stack, const std::vector<std::uint32_t>& listed);
};

}  // namespace kalbex
