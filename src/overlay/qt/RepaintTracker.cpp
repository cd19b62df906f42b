/*
 * Turns lists of drawing primitives into the widget region they can touch, and remembers what
 * earlier paints left on screen. damage() is asked before a paint and changes neither the painted
 * region nor the remembered primitives. painted() follows with the area really painted, updates
 * both, and may ask for one more paint.
 */
#include "overlay/qt/RepaintTracker.h"

#include <QRect>
#include <utility>
#include <variant>

#include "overlay/qt/ViewFlip.h"

namespace kalbex {

QRegion RepaintTracker::drawnRegion(const std::vector<DrawPrimitive>& primitives, QSize view) {
    bounds_.clear();
    for (const DrawPrimitive& primitive : primitives) {
        // A frozen background changes only with the capture, which repaints everything anyway.
        auto* fill = std::get_if<draw::FillRect>(&primitive);
        if (!(fill && fill->operation == Compositing::copy)) {
            appendPaintedBounds(primitive, bounds_);
        }
    }
    // Merged pairwise: adding hundreds of rectangles one by one to a region takes quadratic time.
    const ViewFlip flip{double(view.height())};
    std::vector<QRegion> parts;
    parts.reserve(bounds_.size());
    for (const Rect& r : bounds_) {
        // Rounds outward after the flip, then widens: a rectangle from x 10.2 to 19.5 becomes 10
        // to 20, then 9 to 21.
        parts.emplace_back(flip.toQt(r).toAlignedRect().adjusted(-1, -1, 1, 1));
    }
    while (parts.size() > 1) {
        std::vector<QRegion> merged;
        merged.reserve(parts.size() / 2 + 1);
        for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
            merged.push_back(parts[i].united(parts[i + 1]));
        }
        // An odd last part is carried over unmerged, so 5 parts become 3, then 2, then 1.
        if (parts.size() % 2) {
            merged.push_back(parts.back());
        }
        parts = std::move(merged);
    }
    return parts.empty() ? QRegion() : parts.front().intersected(QRect(QPoint(0, 0), view));
}

bool RepaintTracker::shows(const std::vector<DrawPrimitive>& primitives) const {
    return shown_ && *shown_ == primitives;
}

QRegion RepaintTracker::damage(const std::vector<DrawPrimitive>& primitives, QSize view) {
    return painted_.united(drawnRegion(primitives, view));
}

QRegion RepaintTracker::painted(const std::vector<DrawPrimitive>& primitives, const QRegion& dirty,
                                QSize view) {
    const bool same = shows(primitives);
    const QRegion now = drawnRegion(primitives, view);
    const QRegion whole = painted_.united(now);
    // Must follow the computation of `whole`, which needs the old painted_. With old pixels at 0
    // to 10 and new ones at 20 to 30, painting only 20 to 30 leaves the old ones, so both areas
    // are returned.
    painted_ = painted_.subtracted(dirty).united(now.intersected(dirty));
    if (same || whole.subtracted(dirty).isEmpty()) {
        shown_ = primitives;
        return {};
    }
    shown_.reset();
    return whole;
}

void RepaintTracker::forget() {
    painted_ = {};
    shown_.reset();
}

}  // namespace kalbex
