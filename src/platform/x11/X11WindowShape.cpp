/*
 * Sets or removes the bounding shape of a window, then flushes so that the change goes out without
 * waiting for Qt's next request.
 */
#include "platform/x11/X11WindowShape.h"

#include <xcb/shape.h>

#include "platform/x11/XcbSupport.h"

namespace kalbex {

void X11WindowShape::apply(std::uint32_t window, const std::optional<std::vector<QRect>>& pixels) {
    xcb_connection_t* c = xcb::qtConnection();
    if (!c) {
        return;
    }
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    if (!shape || !shape->present) {
        return;
    }
    if (!pixels) {
        // A mask of None removes the shape.
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_NONE);
    } else {
        // An empty list is not the same as an absent one: it leaves no part of the window visible.
        std::vector<xcb_rectangle_t> rectangles;
        rectangles.reserve(pixels->size());
        for (const QRect& r : *pixels) {
            rectangles.push_back({std::int16_t(r.x()), std::int16_t(r.y()), std::uint16_t(r.width()),
                                  std::uint16_t(r.height())});
        }
        // Unsorted makes no promise about the rectangles' order, so callers may pass them in any.
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window,
                             0, 0, std::uint32_t(rectangles.size()), rectangles.data());
    }
    xcb_flush(c);
}

}  // namespace kalbex
