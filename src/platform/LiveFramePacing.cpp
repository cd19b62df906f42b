#include "platform/LiveFramePacing.h"

#include <algorithm>
#include <utility>

namespace kalbex {

namespace {

bool overlaps(const LiveFramePacing::Area& a, const LiveFramePacing::Area& b) {
    return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 && a.x < b.x + b.width &&
           b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

LiveFramePacing::LiveFramePacing(std::vector<Area> displays) {
    for (const Area& area : displays) {
        displays_.push_back({area, false, std::nullopt});
    }
}

void LiveFramePacing::changed(const Area& area) {
    for (Display& d : displays_) {
        d.marked = d.marked || overlaps(d.area, area);
    }
}

void LiveFramePacing::changedDisplay(std::size_t display) {
    if (display < displays_.size()) {
        displays_[display].marked = true;
    }
}

LiveFramePacing::Due LiveFramePacing::take(Clock::time_point now,
                                           const std::function<bool(std::size_t)>& delivering) {
    Due due;
    for (std::size_t i = 0; i < displays_.size(); ++i) {
        Display& d = displays_[i];
        if (!d.marked || delivering(i)) {
            continue;
        }
        const Clock::time_point ready = d.lastFrame ? *d.lastFrame + minimumInterval : now;
        if (ready <= now) {
            d.marked = false;
            d.lastFrame = now;
            due.displays.push_back(i);
        } else {
            due.next = due.next ? std::min(*due.next, ready) : ready;
        }
    }
    return due;
}

}  // namespace kalbex
