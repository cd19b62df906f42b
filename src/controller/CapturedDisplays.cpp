/*
 * Holds the captured picture and geometry of displays by id and finds the display at a point.
 * replace() goes through set(), which emits the change signal only when something differs. Lookups
 * prefer captured geometry to what the display service reports now, so coordinates keep matching
 * the pictures.
 */
#include "controller/CapturedDisplays.h"

#include <algorithm>
#include <utility>

namespace kalbex {

namespace {

// Frames of a live pass hold fresh bytes, so comparing whole images would only cost time: the same
// displays with the same geometry and the very same shared bytes count as equal.
bool sameCaptures(const std::map<std::uint32_t, CapturedDisplay>& a,
                  const std::map<std::uint32_t, CapturedDisplay>& b) {
    // Both maps are sorted by id, so entries pair up; maps of different size, say one display
    // against two, are unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.first == y.first && x.second.geometry == y.second.geometry &&
               x.second.image.sharedBytes() == y.second.image.sharedBytes() &&
               x.second.image.width() == y.second.image.width() &&
               x.second.image.height() == y.second.image.height() &&
               x.second.image.blueFirst() == y.second.image.blueFirst();
    });
}

}  // namespace

void CapturedDisplays::set(std::map<std::uint32_t, CapturedDisplay> captures) {
    if (sameCaptures(captures_, captures)) {
        return;
    }
    captures_ = std::move(captures);
    // Emitted after the assignment, so listeners that read back see the new captures.
    changed_.emit();
}

void CapturedDisplays::replace(const CapturedDisplay& captured) {
    // Edits a copy so that set() can still compare old with new.
    auto next = captures_;
    next.insert_or_assign(captured.geometry.id, captured);
    set(std::move(next));
}

// The pointer is good only until the captures are next replaced.
const CapturedDisplay* CapturedDisplays::find(std::uint32_t displayID) const {
    auto it = captures_.find(displayID);
    return it == captures_.end() ? nullptr : &it->second;
}

std::optional<PixelBuffer> CapturedDisplays::image(std::uint32_t displayID) const {
    if (const CapturedDisplay* captured = find(displayID)) {
        return captured->image;
    }
    return std::nullopt;
}

std::optional<DisplayGeometry> CapturedDisplays::displayAt(Point point) const {
    // Should captured displays overlap, the lowest id wins.
    for (const auto& [id, captured] : captures_) {
        if (captured.geometry.contains(point)) {
            return captured.geometry;
        }
    }
    for (const DisplayGeometry& display : displays_->displays()) {
        if (display.contains(point)) {
            return display;
        }
    }
    return std::nullopt;
}

std::vector<DisplayGeometry> CapturedDisplays::overlayDisplays() const {
    std::vector<DisplayGeometry> list = displays_->displays();
    // A captured display the service no longer lists gets no overlay.
    for (DisplayGeometry& display : list) {
        if (const CapturedDisplay* captured = find(display.id)) {
            display = captured->geometry;
        }
    }
    return list;
}

}  // namespace kalbex
