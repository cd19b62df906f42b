/*
 * Finds the window the user is working in and describes its program by an identifier from the
 * recognition callback and a process id. The constructor looks up the atoms once; each query then
 * picks a window, reads its class and title as properties and hands both to the callback. The
 * desktop environment is held by reference and must outlive this object.
 */
#include "platform/x11/X11FrontmostApplication.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <string>

#include "platform/x11/X11DesktopEnvironment.h"
#include "platform/x11/XcbSupport.h"

namespace kalbex {

namespace {

// The length 1024 counts 32-bit units, so text beyond 4096 bytes is cut. A window that is gone, a
// missing property or one of another type gives an empty string.
std::string readText(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                     xcb_atom_t type) {
    auto cookie = xcb_get_property(connection, 0, window, property, type, 0, 1024);
    auto reply = xcb::own(xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply || reply->format != 8) {
        return {};
    }
    auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

bool ownWindow(xcb_window_t window) {
    for (QWindow* w : QGuiApplication::allWindows()) {
        // handle() is tested first because winId() would create a native window for a QWindow that
        // has none yet.
        if (w->handle() && xcb_window_t(w->winId()) == window) {
            return true;
        }
    }
    return false;
}

}  // namespace

X11FrontmostApplication::X11FrontmostApplication(const X11DesktopEnvironment& desktop, Recognition recognise)
    : desktop_(desktop), recognise_(std::move(recognise)) {
    connection_ = xcb::qtConnection();
    if (!connection_) {
        return;
    }
    root_ = xcb::rootOf(connection_);
    activeAtom_ = xcb::atom(connection_, "_NET_ACTIVE_WINDOW");
    pidAtom_ = xcb::atom(connection_, "_NET_WM_PID");
    nameAtom_ = xcb::atom(connection_, "_NET_WM_NAME");
    utf8Atom_ = xcb::atom(connection_, "UTF8_STRING");
}

std::optional<std::uint32_t> X11FrontmostApplication::activeWindow() const {
    auto active = xcb::readValue32(connection_, root_, activeAtom_, XCB_ATOM_WINDOW);
    // An unreadable property or no active window also leads to the remembered window, which may
    // itself be absent.
    if (active && *active != XCB_NONE && !ownWindow(*active)) {
        return active;
    }
    // Our overlays hold the focus: the window active before the pass is the one in front.
    return desktop_.previousWindow();
}

std::optional<FrontmostApplication> X11FrontmostApplication::frontmostApplication() const {
    if (!connection_) {
        return std::nullopt;
    }
    auto window = activeWindow();
    if (!window || *window == XCB_NONE) {
        return std::nullopt;
    }
    ActiveWindowFacts facts;
    std::string wmClass = readText(connection_, *window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    // WM_CLASS is two NUL-terminated strings: instance, then class.
    auto split = wmClass.find('\0');
    // For "term\0Term\0" split is 4: the instance is "term" and the class "Term". Without a NUL
    // the whole text is the instance and the class stays empty.
    facts.instanceName = wmClass.substr(0, split);
    if (split != std::string::npos) {
        auto rest = wmClass.substr(split + 1);
        facts.className = rest.substr(0, rest.find('\0'));
    }
    facts.title = readText(connection_, *window, nameAtom_, utf8Atom_);
    if (facts.title.empty()) {
        // Any type is accepted here, since WM_NAME is not always of type STRING.
        facts.title = readText(connection_, *window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
    }
    FrontmostApplication app;
    app.bundleIdentifier = recognise_ ? recognise_(facts) : std::nullopt;
    // A process id of 0 means that the window states none.
    app.processID =
        static_cast<int>(xcb::readValue32(connection_, *window, pidAtom_, XCB_ATOM_CARDINAL).value_or(0));
    return app;
}

}  // namespace kalbex
