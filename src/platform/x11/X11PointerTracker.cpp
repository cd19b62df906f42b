/*
 * Keeps the last physical pointer position seen in X events and swallows the motion that our own
 * warps cause. nativeEventFilter() stores the root position in last_ before Qt handles the event,
 * and pointAt() later converts it to a global point if it agrees with the position Qt reports.
 * expectWarp() must be called before the warp, so that its target is already queued when
 * isWarpEcho() checks the resulting motion.
 */
#include "platform/x11/X11PointerTracker.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/qt/QtCoordinates.h"
#include "platform/x11/XcbSupport.h"

namespace kalbex {

namespace {

// XInput 2 device events as xcb delivers them: the 32-byte header, xcb's full sequence number
// inserted at byte 32, then the root position in 16.16 fixed point.
constexpr std::uint16_t xiButtonPress = 4;
constexpr std::uint16_t xiButtonRelease = 5;
constexpr std::uint16_t xiMotion = 6;
constexpr std::size_t xiRootXOffset = 36;
constexpr std::size_t xiRootYOffset = 40;

// Rounds down rather than towards zero, so a position within a pixel gives that pixel on both
// sides of the origin: 6586368 is 100.5 and gives 100, and -32768 is -0.5 and gives -1.
int fromFixed1616(std::int32_t v) {
    return static_cast<int>(std::floor(v / 65536.0));
}

}  // namespace

X11PointerTracker::X11PointerTracker() {
    if (xcb_connection_t* connection = xcb::qtConnection()) {
        static constexpr char name[] = "XInputExtension";
        auto reply = xcb::own(xcb_query_extension_reply(
            connection, xcb_query_extension(connection, sizeof name - 1, name), nullptr));
        if (reply && reply->present) {
            // The server assigns this number when it runs, so it has to be asked for. Without it
            // the filter skips XInput 2 events and follows the core ones only.
            inputOpcode_ = reply->major_opcode;
        }
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installNativeEventFilter(this);
    }
}

X11PointerTracker::~X11PointerTracker() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(this);
    }
}

bool X11PointerTracker::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7F) {
        case XCB_MOTION_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
            last_ = QPoint(e->root_x, e->root_y);
            // Returning true keeps the event from Qt. last_ has been updated even so, since the
            // pointer really is there now.
            return isWarpEcho(*last_);
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(event);
            last_ = QPoint(e->root_x, e->root_y);
            break;
        }
        case XCB_GE_GENERIC: {
            const auto* e = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            // Other extensions send generic events too, and event_type has a meaning only within
            // its own extension, so the opcode is checked first.
            if (!inputOpcode_ || e->extension != *inputOpcode_ ||
                (e->event_type != xiMotion && e->event_type != xiButtonPress &&
                 e->event_type != xiButtonRelease)) {
                break;
            }
            std::int32_t x = 0;
            std::int32_t y = 0;
            const auto* bytes = reinterpret_cast<const char*>(event);
            std::memcpy(&x, bytes + xiRootXOffset, sizeof x);
            std::memcpy(&y, bytes + xiRootYOffset, sizeof y);
            last_ = QPoint(fromFixed1616(x), fromFixed1616(y));
            // Only motion can be an echo; button events always go on to Qt.
            return e->event_type == xiMotion && isWarpEcho(*last_);
        }
        default:
            break;
    }
    return false;
}

void X11PointerTracker::expectWarp(QPoint physical) {
    // Warps that cause no motion (to where the pointer already is) leave entries behind; a few
    // are plenty to bridge a burst of key repeats.
    constexpr std::size_t kept = 16;
    warps_.push_back(physical);
    // The seventeenth waiting target pushes out the oldest.
    if (warps_.size() > kept) {
        warps_.pop_front();
    }
}

bool X11PointerTracker::isWarpEcho(QPoint physical) {
    auto it = std::find(warps_.begin(), warps_.end(), physical);
    if (it == warps_.end()) {
        // The hand moved the pointer: no echo is to be expected any more.
        warps_.clear();
        return false;
    }
    // Motions arrive in the order of the warps, so targets queued before the match will not come
    // any more. With {A, B, C} waiting, a motion to B leaves {C}.
    warps_.erase(warps_.begin(), it + 1);
    return true;
}

std::optional<Point> X11PointerTracker::pointAt(QPointF qtGlobal) const {
    if (!last_) {
        return std::nullopt;
    }
    const QtCoordinates coordinates = QtCoordinates::current();
    const Point global = coordinates.fromPhysical(*last_);
    const QPointF logical = coordinates.toQt(global);
    // Allows for Qt's rounding: a logical 50.5 against a reported 50 passes, while 53 against 50
    // means that Qt is delivering another event than the last one seen here.
    if (std::abs(logical.x() - qtGlobal.x()) > 1 || std::abs(logical.y() - qtGlobal.y()) > 1) {
        return std::nullopt;
    }
    return global;
}

}  // namespace kalbex
