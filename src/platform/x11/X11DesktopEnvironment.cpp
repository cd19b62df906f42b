/*
 * Handles focus, activation and the pointer for the program, over Qt's own X connection. Another
 * program's window is remembered before ours take over and activated again afterwards, by a
 * request to the window manager; our own windows are activated through Qt. Three pieces of state
 * last between calls: the remembered window, whether we hid the pointer, and whether XFixes knows
 * our version. Without a connection the X requests are skipped and each question has a fixed or
 * Qt-based answer.
 */
#include "platform/x11/X11DesktopEnvironment.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QCursor>
#include <QGuiApplication>
#include <QWindow>
#include <utility>

#include "platform/qt/QtCoordinates.h"
#include "platform/x11/XcbSupport.h"

namespace kalbex {

X11DesktopEnvironment::X11DesktopEnvironment() {
    connection_ = xcb::qtConnection();
    if (!connection_) {
        return;
    }
    root_ = xcb::rootOf(connection_);
    activeAtom_ = xcb::atom(connection_, "_NET_ACTIVE_WINDOW");
}

X11DesktopEnvironment::~X11DesktopEnvironment() {
    // XFixes counts hides per client: leave the pointer as we found it.
    setCursorHidden(false);
}

// Being connected is the whole test here, which is why the request below has nothing to do.
bool X11DesktopEnvironment::hasScreenCapturePermission() const {
    return connection_ != nullptr;
}

void X11DesktopEnvironment::requestScreenCapturePermission() {}

// Answers 0 when the property cannot be read. Callers check the connection first.
std::uint32_t X11DesktopEnvironment::activeWindow() const {
    return xcb::readValue32(connection_, root_, activeAtom_, XCB_ATOM_WINDOW).value_or(0);
}

bool X11DesktopEnvironment::focusOnAnotherProgram() const {
    if (!connection_) {
        return true;
    }
    auto reply = xcb::own(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_NONE);
    // No focus, focus that follows the pointer and focus on the root belong to no program, and a
    // missing reply is treated the same way.
    if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == root_) {
        return false;
    }
    for (QWindow* window : QGuiApplication::allWindows()) {
        // The handle is tested first because winId() would create a native window for a QWindow
        // that has none yet.
        if (window->handle() && xcb_window_t(window->winId()) == focus) {
            return false;
        }
    }
    return true;
}

void X11DesktopEnvironment::rememberFrontmostApplication() {
    // Cleared first, so that a failed look does not leave a window from an earlier time to be
    // restored.
    previous_.reset();
    if (!connection_) {
        return;
    }
    if (std::uint32_t window = activeWindow()) {
        previous_ = window;
    }
}

void X11DesktopEnvironment::restorePreviousApplication() {
    // Taken out as it is read: a second call without a new remember does nothing.
    auto previous = std::exchange(previous_, std::nullopt);
    if (!connection_ || !previous || activeWindow() == *previous) {
        return;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = *previous;
    event.type = activeAtom_;
    event.data.data32[0] = 2;  // source: a pager, so the window manager does not second-guess it
    event.data.data32[1] = XCB_CURRENT_TIME;
    // Sent to the root with these two masks, the message reaches the window manager, which decides
    // on activation; it is not delivered to the window itself.
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
}

void X11DesktopEnvironment::activateApplication() {
    QWindow* chosen = nullptr;
    QPoint pointer = QCursor::pos();
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible()) {
            continue;
        }
        // The first visible window is the fallback. It gives way to the first one under the
        // pointer, which is then kept even if later windows contain the pointer too.
        if (!chosen || (window->geometry().contains(pointer) && !chosen->geometry().contains(pointer))) {
            chosen = window;
        }
    }
    if (chosen) {
        chosen->requestActivate();
    }
}

void X11DesktopEnvironment::setCursorHidden(bool hidden) {
    // Repeated calls must not reach the server: two hides would need two shows, while here hiding
    // twice sends one request and a single show brings the pointer back.
    if (!connection_ || hidden == cursorHidden_) {
        return;
    }
    if (!xfixesReady_) {
        // XFixes must be told our version before any other request.
        xcb::own(xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 4, 0),
                                                nullptr));
        xfixesReady_ = true;
    }
    if (hidden) {
        xcb_xfixes_hide_cursor(connection_, root_);
    } else {
        xcb_xfixes_show_cursor(connection_, root_);
    }
    xcb_flush(connection_);
    cursorHidden_ = hidden;
}

Point X11DesktopEnvironment::mouseLocation() const {
    QtCoordinates coordinates = QtCoordinates::current();
    if (!connection_) {
        return coordinates.toGlobal(QPointF(QCursor::pos()));
    }
    auto reply =
        xcb::own(xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
    // If the query fails, the position falls back to the physical origin (0, 0).
    QPoint physical = reply ? QPoint(reply->root_x, reply->root_y) : QPoint();
    return coordinates.fromPhysical(physical);
}

}  // namespace kalbex
