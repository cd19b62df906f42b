#pragma once

#include <QRect>
#include <cstdint>
#include <optional>
#include <vector>

namespace kalbex {

// The visible part of a window of ours, through the X Shape extension on Qt's connection: only the
// given rectangles of its own physical pixels show, everything else of the window lets the desktop
// below through. Absent rectangles give the window back its whole area. Where the server has no
// Shape extension nothing changes.
class X11WindowShape {
  public:
    static void apply(std::uint32_t window, const std::optional<std::vector<QRect>>& pixels);
};

}  // namespace kalbex
