/*
 * Keeps, per display, one rectangle of uncaptured changes and the time of its last frame. Marking
 * only sets or widens that rectangle. take() walks the displays, hands out those that are ready
 * and unmarks them, and works out the earliest time at which one held back by the interval becomes
 * ready.
 */
#include "platform/LiveFramePacing.h"

#include <algorithm>
#include <utility>

namespace kalbex {

namespace {

using Area = LiveFramePacing::Area;

std::optional<Area> intersection(const Area& a, const Area& b) {
    const int left = std::max(a.x, b.x);
    const int top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width);
    const int bottom = std::min(a.y + a.height, b.y + b.height);
    // Areas that merely touch share nothing: a display spanning x 0 to 1920 is not marked by a
    // change starting at x = 1920.
    if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0 || left >= right || top >= bottom) {
        return std::nullopt;
    }
    return Area{left, top, right - left, bottom - top};
}

Area bounds(const Area& a, const Area& b) {
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    return {left, top, std::max(a.x + a.width, b.x + b.width) - left,
            std::max(a.y + a.height, b.y + b.height) - top};
}

}  // namespace

LiveFramePacing::LiveFramePacing(std::vector<Area> displays) {
    for (const Area& area : displays) {
        displays_.push_back({area, std::nullopt, std::nullopt});
    }
}

void LiveFramePacing::changed(const Area& area) {
    for (Display& d : displays_) {
        if (auto part = intersection(d.area, area)) {
            // One box covers all: 10x10 changes at (0,0) and (90,90) become 100x100 at (0,0),
            // unchanged middle included.
            d.changed = d.changed ? bounds(*d.changed, *part) : *part;
        }
    }
}

void LiveFramePacing::changedDisplay(std::size_t display) {
    if (display < displays_.size()) {
        displays_[display].changed = displays_[display].area;
    }
}

LiveFramePacing::Due LiveFramePacing::take(Clock::time_point now,
                                           const std::function<bool(std::size_t)>& delivering) {
    Due due;
    for (std::size_t i = 0; i < displays_.size(); ++i) {
        Display& d = displays_[i];
        if (!d.changed || delivering(i)) {
            continue;
        }
        const Clock::time_point ready = d.lastFrame ? *d.lastFrame + minimumInterval : now;
        if (ready <= now) {
            due.displays.push_back(i);
            due.changes.push_back(*d.changed);
            // Unmarked before the caller captures, so a change arriving meanwhile starts a new
            // mark.
            d.changed.reset();
            d.lastFrame = now;
        } else {
            due.next = due.next ? std::min(*due.next, ready) : ready;
        }
    }
    return due;
}

}  // namespace kalbex
