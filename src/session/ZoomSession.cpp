/*
 * Turns the zoom level into a magnification and the anchor into the square of screen that the lens
 * enlarges.
 */
#include "session/ZoomSession.h"

#include <algorithm>

namespace kalbex {

int ZoomSession::factor(int level) {
    return 2 << std::clamp(level, minLevel, maxLevel);
}

void ZoomSession::setLevel(int level) {
    level_ = std::clamp(level, minLevel, maxLevel);
}

std::optional<Rect> ZoomSession::sourceSquare(const DisplayGeometry& display) const {
    // An empty displayID compares unequal to a real id, so an unassigned lens gives no square
    // either.
    if (!anchor || displayID != display.id) {
        return std::nullopt;
    }
    double side = lensSide / factor();
    // Centred on the anchor: at level 1 the factor is 4, so the side is 240 / 4 = 60 and the
    // origin lies 30 before the anchor on both axes.
    return Rect(anchor->x - side / 2, anchor->y - side / 2, side, side);
}

void ZoomSession::reset() {
    frozen = false;
    anchor.reset();
    displayID.reset();
}

}  // namespace kalbex
