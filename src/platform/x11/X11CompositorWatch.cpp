/*
 * Keeps a running flag in step with the owner of the compositor selection. The constructor reads
 * the owner, subscribes to its changes on Qt's X connection and installs itself as a native event
 * filter, through which the notifications arrive. The callback is not called for the state found
 * at construction, so a user reads running() first. Without a connection or XFixes the flag keeps
 * its first value.
 */
#include "platform/x11/X11CompositorWatch.h"

#include <xcb/xfixes.h>

#include <QCoreApplication>

#include "platform/x11/XcbSupport.h"

namespace kalbex {

X11CompositorWatch::X11CompositorWatch(std::function<void(bool running)> changed)
    : changed_(std::move(changed)), connection_(xcb::qtConnection()) {
    if (!connection_) {
        return;
    }
    selection_ = xcb::compositorSelection(connection_);
    running_ = selection_ != XCB_NONE && xcb::compositorRunning(connection_, selection_);
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection_, &xcb_xfixes_id);
    if (selection_ == XCB_NONE || !xfixes || !xfixes->present) {
        return;
    }
    // XFixes must be told our version before any other request.
    xcb::own(
        xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 4, 0), nullptr));
    // The last two events cover an owner that dies without giving the selection up, as in a crash.
    xcb_xfixes_select_selection_input(connection_, xcb::rootOf(connection_), selection_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(connection_);
    // The server assigns extension event numbers at run time, so the code is computed from the
    // extension's base.
    selectionNotify_ = static_cast<std::uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    watching_ = true;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installNativeEventFilter(this);
    }
    // A change between the first look and the selection request is not notified: look again.
    running_ = xcb::compositorRunning(connection_, selection_);
}

X11CompositorWatch::~X11CompositorWatch() {
    if (!watching_) {
        return;
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(this);
    }
    // An empty mask ends the subscription; Qt's connection lives on without us.
    xcb_xfixes_select_selection_input(connection_, xcb::rootOf(connection_), selection_, 0);
    xcb_flush(connection_);
}

bool X11CompositorWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client: 0xD7 and 0x57 are the same type.
    if ((event->response_type & 0x7F) != selectionNotify_) {
        return false;
    }
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->selection != selection_) {
        return false;
    }
    const bool running = notify->owner != XCB_NONE;
    // One compositor taking over directly from another changes the owner but not the flag, so
    // nothing is reported. The flag is set before the call, so running() already agrees inside it.
    if (running != running_) {
        running_ = running;
        if (changed_) {
            changed_(running);
        }
    }
    // Never consumes the event: Qt and other filters still get it.
    return false;
}

}  // namespace kalbex
