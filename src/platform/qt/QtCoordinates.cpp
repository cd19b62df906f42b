/*
 * Converts between Qt's logical coordinates (y down), global ones with their origin at the primary
 * screen's bottom left (y up), and physical pixels. Logical and global differ by a shift and a
 * flip around primary_. Physical conversions first find the screen, because the scale is per
 * screen. An object knows only the screens it was made with, so a changed configuration needs a
 * new one from current().
 */
#include "platform/qt/QtCoordinates.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace kalbex {

QtCoordinates::QtCoordinates(std::vector<ScreenPlacement> screens) : screens_(std::move(screens)) {
    // The first screen is taken as the primary, which is why currentScreens() puts that one in
    // front.
    if (!screens_.empty()) {
        primary_ = QRectF(screens_.front().geometry);
    }
}

std::vector<ScreenPlacement> QtCoordinates::currentScreens() {
    std::vector<ScreenPlacement> result;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) {
        result.push_back({primary->geometry(), primary->devicePixelRatio()});
    }
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) {
            result.push_back({screen->geometry(), screen->devicePixelRatio()});
        }
    }
    return result;
}

QtCoordinates QtCoordinates::current() {
    return QtCoordinates(currentScreens());
}

Point QtCoordinates::toGlobal(QPointF qt) const {
    // With a 1920x1080 primary at (0,0), Qt's (100, 200) becomes (100, 880).
    return {qt.x() - primary_.x(), primary_.y() + primary_.height() - qt.y()};
}

QPointF QtCoordinates::toQt(Point global) const {
    return {global.x + primary_.x(), primary_.y() + primary_.height() - global.y};
}

Rect QtCoordinates::toGlobal(const QRectF& qt) const {
    // A global rectangle's y is its lower edge, so the height comes off too: y 200 with height 50
    // on that screen gives 830.
    return {qt.x() - primary_.x(), primary_.y() + primary_.height() - (qt.y() + qt.height()), qt.width(),
            qt.height()};
}

QRectF QtCoordinates::toQt(const Rect& global) const {
    Rect r = global.standardized();
    return {r.x + primary_.x(), primary_.y() + primary_.height() - (r.y + r.height), r.width, r.height};
}

DisplayGeometry QtCoordinates::display(const ScreenPlacement& screen, std::uint32_t id) const {
    DisplayGeometry g;
    g.id = id;
    g.frame = toGlobal(QRectF(screen.geometry));
    // The cast drops fractions: 1707 wide at scale 1.5 is 2560.5, stored as 2560.
    g.pixelWidth = static_cast<int>(screen.geometry.width() * screen.devicePixelRatio);
    g.pixelHeight = static_cast<int>(screen.geometry.height() * screen.devicePixelRatio);
    return g;
}

const ScreenPlacement* QtCoordinates::screenAtLogical(QPointF qt) const {
    for (const ScreenPlacement& s : screens_) {
        QRectF r(s.geometry);
        // Right and bottom edges are excluded, so a point on the border of two adjacent screens
        // belongs to just one.
        if (qt.x() >= r.left() && qt.x() < r.left() + r.width() && qt.y() >= r.top() &&
            qt.y() < r.top() + r.height()) {
            return &s;
        }
    }
    // A point outside every screen uses the first one's origin and scale.
    return screens_.empty() ? nullptr : &screens_.front();
}

const ScreenPlacement* QtCoordinates::screenAtPhysical(QPoint physical) const {
    for (const ScreenPlacement& s : screens_) {
        // Only the size is scaled, the corner stays: 1920 wide at x = 3840 with scale 2 covers
        // physical x 3840 to 7679.
        QRect r(s.geometry.topLeft(), QSize(static_cast<int>(s.geometry.width() * s.devicePixelRatio),
                                            static_cast<int>(s.geometry.height() * s.devicePixelRatio)));
        if (r.contains(physical)) {
            return &s;
        }
    }
    return screens_.empty() ? nullptr : &screens_.front();
}

QPoint QtCoordinates::toPhysical(Point global) const {
    QPointF qt = toQt(global);
    const ScreenPlacement* s = screenAtLogical(qt);
    if (!s) {
        return {static_cast<int>(roundHalfAway(qt.x())), static_cast<int>(roundHalfAway(qt.y()))};
    }
    QPointF origin(s->geometry.topLeft());
    // Scales the distance from the screen's corner, not the whole coordinate: on that screen
    // logical x 3940 becomes 3840 + 100 * 2 = 4040.
    QPointF physical = origin + (qt - origin) * s->devicePixelRatio;
    return {static_cast<int>(roundHalfAway(physical.x())), static_cast<int>(roundHalfAway(physical.y()))};
}

Point QtCoordinates::fromPhysical(QPoint physical) const {
    const ScreenPlacement* s = screenAtPhysical(physical);
    if (!s) {
        return toGlobal(QPointF(physical));
    }
    QPointF origin(s->geometry.topLeft());
    // The inverse, around the same corner: 4040 goes back to 3940 before the flip to global.
    return toGlobal(origin + (QPointF(physical) - origin) / s->devicePixelRatio);
}

}  // namespace kalbex
