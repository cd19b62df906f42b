#include "platform/wayland/WaylandPointerWarp.h"

#include <wayland-client.h>

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/qt/QtCoordinates.h"
#include "platform/wayland/WaylandConnection.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace kalbex {

namespace {

// Absolute positions are whole units of the extent: this many a point keeps a half point (a
// physical pixel at 2x) and finer ones exact.
constexpr int unitsPerPoint = 120;

}  // namespace

WaylandPointerWarp::WaylandPointerWarp(WaylandConnection& connection) : connection_(connection) {
    if (connection.virtualPointerManager() && connection.seat()) {
        pointer_.reset(zwlr_virtual_pointer_manager_v1_create_virtual_pointer(
            connection.virtualPointerManager(), connection.seat()));
        connection.flush();
    }
}

WaylandPointerWarp::~WaylandPointerWarp() {
    if (pointer_) {
        pointer_.reset();
        connection_.flush();
    }
}

void WaylandPointerWarp::moveTo(Point point) {
    if (!pointer_) {
        return;
    }
    // The layout the compositor maps absolute motion onto: the union of the outputs.
    QRect layout;
    for (QScreen* screen : QGuiApplication::screens()) {
        layout = layout.united(screen->geometry());
    }
    if (layout.isEmpty()) {
        return;
    }
    const QPointF at = QtCoordinates::current().toQt(point) - QPointF(layout.topLeft());
    const auto x =
        std::uint32_t(std::lround(std::clamp(at.x(), 0.0, double(layout.width())) * unitsPerPoint));
    const auto y =
        std::uint32_t(std::lround(std::clamp(at.y(), 0.0, double(layout.height())) * unitsPerPoint));
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    zwlr_virtual_pointer_v1_motion_absolute(pointer_.get(), std::uint32_t(now.count()), x, y,
                                            std::uint32_t(layout.width() * unitsPerPoint),
                                            std::uint32_t(layout.height() * unitsPerPoint));
    zwlr_virtual_pointer_v1_frame(pointer_.get());
    connection_.flush();
}

}  // namespace kalbex
