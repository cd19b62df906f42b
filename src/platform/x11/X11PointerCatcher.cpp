/*
 * Switches windows of ours between taking the pointer and letting it through by showing or hiding
 * an input-only companion window above each. The first setPassThrough() for a window empties its
 * input region; later calls only map or unmap the companion, which is created when first needed
 * and then reused. While the companion is mapped, nativeEventFilter() rewrites the target of its
 * pointer events before Qt reads them. All of it runs on Qt's own connection, and catchers_ ties
 * each window to its companion until forget() or destruction.
 */
#include "platform/x11/X11PointerCatcher.h"

#include <xcb/shape.h>

#include <QCoreApplication>
#include <cstring>

#include "platform/x11/XcbSupport.h"

namespace kalbex {

namespace {

// Where the core pointer events name the window they are reported to.
constexpr std::size_t eventWindowOffset = 12;

}  // namespace

X11PointerCatcher::X11PointerCatcher() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installNativeEventFilter(this);
    }
}

X11PointerCatcher::~X11PointerCatcher() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(this);
    }
    if (xcb_connection_t* c = xcb::qtConnection()) {
        for (const auto& [window, catcher] : catchers_) {
            // A window that has only ever let the pointer through has an entry here but no
            // companion to destroy.
            if (catcher.window) {
                xcb_destroy_window(c, catcher.window);
            }
        }
        xcb_flush(c);
    }
}

void X11PointerCatcher::setPassThrough(std::uint32_t window, bool passThrough) {
    xcb_connection_t* c = xcb::qtConnection();
    if (!c) {
        return;
    }
    // Only the first call for a window inserts an entry, and the insertion triggers the request
    // below: an input shape made of zero rectangles leaves no area that takes the pointer. After
    // forget() the same id would start over.
    auto [it, added] = catchers_.try_emplace(window);
    Catcher& catcher = it->second;
    if (added) {
        // For good: the window's input region never changes again.
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window, 0,
                             0, 0, nullptr);
    }
    if (passThrough) {
        if (catcher.shown) {
            xcb_unmap_window(c, catcher.window);
            catcher.shown = false;
        }
        xcb_flush(c);
        return;
    }
    if (!catcher.window) {
        // The position is relative to the window's parent while the companion is created on the
        // root, so the two line up for windows that are direct children of the root. If there is
        // no answer, `shown` stays false and the next call tries again.
        auto geometry = xcb::own(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        if (!geometry) {
            return;
        }
        catcher.window = xcb_generate_id(c);
        // The values must follow the order of the mask bits: override-redirect first, then the
        // event mask. Override-redirect keeps a window manager from framing or placing the
        // companion.
        const std::uint32_t values[] = {1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                               XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                               XCB_EVENT_MASK_LEAVE_WINDOW};
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_create_window(c, 0, catcher.window, root, geometry->x, geometry->y, geometry->width,
                          geometry->height, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    }
    if (!catcher.shown) {
        // Restacked before it is mapped, so that it is already right above the window when it
        // starts to take the pointer. The sibling comes before the stack mode, as the mask bits
        // order them.
        const std::uint32_t above[] = {window, XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c, catcher.window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                             above);
        xcb_map_window(c, catcher.window);
        catcher.shown = true;
    }
    xcb_flush(c);
}

void X11PointerCatcher::forget(std::uint32_t window) {
    auto it = catchers_.find(window);
    if (it == catchers_.end()) {
        return;
    }
    if (it->second.window) {
        if (xcb_connection_t* c = xcb::qtConnection()) {
            xcb_destroy_window(c, it->second.window);
            xcb_flush(c);
        }
    }
    catchers_.erase(it);
}

std::vector<std::uint32_t> X11PointerCatcher::withCatchers(
    const std::vector<std::uint32_t>& bottomToTop) const {
    std::vector<std::uint32_t> result;
    result.reserve(bottomToTop.size() * 2);
    for (std::uint32_t window : bottomToTop) {
        result.push_back(window);
        // Hidden companions are left out: for {A, B} where only B takes the pointer through a
        // companion b, the result is {A, B, b}.
        if (auto it = catchers_.find(window); it != catchers_.end() && it->second.shown) {
            result.push_back(it->second.window);
        }
    }
    return result;
}

bool X11PointerCatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || catchers_.empty()) {
        return false;
    }
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit only marks events sent with SendEvent; masking it off leaves the event's type.
    // The cases below are the kinds selected for the companion when it is created.
    switch (event->response_type & 0x7F) {
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
        case XCB_MOTION_NOTIFY:
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY: {
            auto* bytes = reinterpret_cast<char*>(event);
            xcb_window_t reported = 0;
            std::memcpy(&reported, bytes + eventWindowOffset, sizeof reported);
            for (const auto& [window, catcher] : catchers_) {
                // Entries without a companion hold 0, so a reported 0 must not match them.
                if (catcher.window == reported && reported != 0) {
                    // Same area, so the event's own coordinates stay right.
                    std::memcpy(bytes + eventWindowOffset, &window, sizeof window);
                }
            }
            break;
        }
        default:
            break;
    }
    // False even after a rewrite: Qt has to go on and handle the event, now under the window's own
    // id.
    return false;
}

}  // namespace kalbex
