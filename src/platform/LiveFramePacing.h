#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace kalbex {

// Which displays of a live capture need a new frame, and when: a change marks every display it
// touches; a marked display gets a frame at once unless its last frame began less than a thirtieth
// of a second ago or is still being delivered. Changes are never lost, only gathered: a display
// marked while it waits is captured once, with all of them, and the bounds of the changes say which
// part of it to read again. Nothing is due while nothing changed.
// One thread.
class LiveFramePacing {
  public:
    using Clock = std::chrono::steady_clock;
    // At most 30 frames a second per display.
    static constexpr Clock::duration minimumInterval = std::chrono::microseconds(1'000'000 / 30 + 1);

    // A rectangle of the screen in its pixels (x, y from the top-left, y down).
    struct Area {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    explicit LiveFramePacing(std::vector<Area> displays);

    // That part of the screen changed.
    void changed(const Area& area);
    // Everything changed (a display that is not current any more, a failed frame).
    void changedDisplay(std::size_t display);

    struct Due {
        std::vector<std::size_t> displays;  // to capture now, unmarked by this call
        std::vector<Area> changes;          // of each of them: the bounds of what changed there
        // When the next marked display will be due; absent when none is waiting for time (a display
        // waiting only for its delivery is due when that ends, and the caller asks again then).
        std::optional<Clock::time_point> next;
    };
    // The displays to capture at `now`; `delivering(i)` tells whether display i's last frame is
    // still on its way.
    Due take(Clock::time_point now, const std::function<bool(std::size_t)>& delivering);

    bool marked(std::size_t display) const { return displays_.at(display).changed.has_value(); }

  private:
    struct Display {
        Area area;
        std::optional<Area> changed;  // the bounds of the changes not yet captured
        std::optional<Clock::time_point> lastFrame;
    };
    std::vector<Display> displays_;
};

}  // namespace kalbex
