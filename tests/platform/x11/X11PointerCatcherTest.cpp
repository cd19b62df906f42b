#include "platform/x11/X11PointerCatcher.h"

#include <gtest/gtest.h>
#include <xcb/shape.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <cstdlib>
#include <vector>

#include "platform/x11/X11Stacking.h"
#include "platform/x11/XcbSupport.h"
#include "platform/x11/support/TestDesktop.h"

namespace kalbex {
namespace {

using test::runCommand;
using test::waitUntil;

class PressRecorder : public QWidget {
  public:
    PressRecorder()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {}
    std::vector<QPoint> presses;
    std::vector<QPoint> drags;

  protected:
    void mousePressEvent(QMouseEvent* event) override { presses.push_back(event->position().toPoint()); }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton) {
            drags.push_back(event->position().toPoint());
        }
    }
};

void sync(xcb_connection_t* c) {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Counts the events of `type` on `c` since the last call.
int drain(xcb_connection_t* c, std::uint8_t type) {
    sync(c);
    int n = 0;
    while (auto* event = xcb_poll_for_event(c)) {
        n += (event->response_type & 0x7F) == type;
        std::free(event);
    }
    return n;
}

// The window takes the pointer through the input-only window above it, with its own coordinates,
// drags included; when it lets the pointer through, another program's window below gets the click;
// and its input region does not change when it switches, which a compositor would answer by
// repainting all of it.
TEST(X11PointerCatcher, TakesThePointerForAWindowOrLetsItThroughWithoutReshapingIt) {
    test::TestDesktop desktop;
    xcb_connection_t* other = desktop.connection();
    const xcb_window_t below = desktop.createWindow(QRect(50, 50, 600, 500), 0x808080);
    const std::uint32_t presses[] = {XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_change_window_attributes(other, below, XCB_CW_EVENT_MASK, presses);
    sync(other);

    PressRecorder window;
    window.setGeometry(100, 100, 400, 300);
    window.show();
    const auto id = std::uint32_t(window.winId());
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    xcb_shape_select_input(other, id, 1);

    X11PointerCatcher catcher;
    catcher.setPassThrough(id, false);
    X11Stacking::stackOnTop(catcher.withCatchers({id}));
    drain(other, 0);
    // The window itself takes no pointer events: they come through the catcher.
    auto input = xcb::own(xcb_shape_get_rectangles_reply(
        other, xcb_shape_get_rectangles(other, id, XCB_SHAPE_SK_INPUT), nullptr));
    ASSERT_TRUE(input);
    EXPECT_EQ(xcb_shape_get_rectangles_rectangles_length(input.get()), 0);
    runCommand("xdotool", {"mousemove", "150", "160", "click", "1"});
    ASSERT_TRUE(waitUntil([&] { return !window.presses.empty(); }));
    EXPECT_EQ(window.presses.front(), QPoint(50, 60));
    runCommand("xdotool", {"mousedown", "1", "mousemove", "250", "200", "mouseup", "1"});
    EXPECT_TRUE(waitUntil([&] { return !window.drags.empty() && window.drags.back() == QPoint(150, 100); }));

    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(other, &xcb_shape_id);
    ASSERT_TRUE(shape && shape->present);
    const std::uint8_t shapeNotify = shape->first_event + XCB_SHAPE_NOTIFY;
    catcher.setPassThrough(id, true);
    sync(xcb::qtConnection());
    const std::size_t pressesBefore = window.presses.size();
    runCommand("xdotool", {"mousemove", "160", "170", "click", "1"});
    EXPECT_TRUE(waitUntil([&] { return drain(other, XCB_BUTTON_PRESS) > 0; }))
        << "the click did not reach the window below";
    QApplication::processEvents();
    EXPECT_EQ(window.presses.size(), pressesBefore);

    catcher.setPassThrough(id, false);
    catcher.setPassThrough(id, true);
    catcher.setPassThrough(id, false);
    sync(xcb::qtConnection());
    EXPECT_EQ(drain(other, shapeNotify), 0);

    // Gone with its window: nothing catches the pointer there any more.
    catcher.forget(id);
    window.hide();
    sync(xcb::qtConnection());
    drain(other, 0);
    runCommand("xdotool", {"mousemove", "170", "180", "click", "1"});
    EXPECT_TRUE(waitUntil([&] { return drain(other, XCB_BUTTON_PRESS) > 0; }));
}

}  // namespace
}  // namespace kalbex
