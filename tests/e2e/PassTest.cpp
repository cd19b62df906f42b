// A pass from start to end: guides, pinning, dismissing and the context menu.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>

#include "e2e/E2eSupport.h"

namespace kalbex::e2e {
namespace {

using namespace std::chrono_literals;
using R = SampleScreen;

bool isMeasurementColor(const QImage& image, int x, int y) {
    return similar(image.pixel(x, y) & 0xFFFFFF, measurementColor);
}

// Drags an area around the sample rectangle with the area tool and waits for its selection.
bool selectRectangle(test::TestDesktop& desktop) {
    const QRect r = R::rectangle;
    movePointer(r.x() - 10, r.y() - 10);
    xdotool({"key", "a", "mousedown", "1", "mousemove", QString::number(r.right() + 11),
             QString::number(r.bottom() + 11), "mouseup", "1"});
    return waitForPixel(desktop, r.x() - 1, r.y() + 10, measurementColor);
}

TEST(Pass, HorizontalGuideSnapsOntoTheLineBoundaryNearThePress) {
    test::TestDesktop desktop;
    SampleScreen screen(desktop);
    Kalbex kalbex(seasoned());
    ASSERT_TRUE(kalbex.waitUntilReady());

    ASSERT_TRUE(startPass(desktop, 400, R::lineRow + 3));
    xdotool({"key", "h", "click", "1"});
    // The lower boundary of the one-pixel line is the top of the row below it; the guide runs across
    // the whole display there, far outside the sample window too.
    const int guideRow = R::lineRow + 1;
    ASSERT_TRUE(waitForPixel(desktop, 1500, guideRow, measurementColor));
    movePointer(400, 900);
    ASSERT_TRUE(waitForPixel(desktop, 405, 900, measurementColor));

    QImage shot = screenshot();
    for (int x : {150, 700, 1500, 1900}) {
        EXPECT_TRUE(isMeasurementColor(shot, x, guideRow)) << "column " << x;
    }
    EXPECT_TRUE(similar(shot.pixel(700, R::lineRow) & 0xFFFFFF, R::ink));
    EXPECT_FALSE(isMeasurementColor(shot, 1500, R::lineRow + 3));
    EXPECT_FALSE(isMeasurementColor(shot, 405, R::lineRow + 3)) << "the cross left a trace where it was";
    EXPECT_FALSE(isMeasurementColor(shot, 1500, guideRow + 1));
}

TEST(Pass, PinnedHoverStaysDrawnAfterDismissWhileClicksReachTheWindowBelow) {
    test::TestDesktop desktop;
    SampleScreen screen(desktop);
    // A window of another program that is active when the pass begins.
    const QRect otherArea(1000, 150, 400, 300);
    xcb_window_t other = desktop.createWindow(otherArea, 0x88AA44, false);
    const std::uint32_t mask = XCB_EVENT_MASK_BUTTON_PRESS;
    xcb_change_window_attributes(desktop.connection(), other, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(desktop.connection());
    ASSERT_TRUE(test::waitUntil([&] {
        return tool(QStringLiteral("xdotool"), {"windowactivate", "--sync", QString::number(other)})
                       .exitCode == 0 &&
               desktop.activeWindow() == other;
    }));

    Kalbex kalbex(seasoned());
    ASSERT_TRUE(kalbex.waitUntilReady());
    const QRect r = R::rectangle;
    const int y = r.y() + 20;
    ASSERT_TRUE(startPass(desktop, r.x() + 100, y));
    ASSERT_TRUE(waitForPixel(desktop, r.x() + 2, y, measurementColor));
    xdotool({"key", "p"});
    ASSERT_TRUE(waitForPixel(desktop, r.x(), r.y() + 10, measurementColor));
    xdotool({"key", "Escape"});

    EXPECT_TRUE(test::waitUntil([&] { return desktop.activeWindow() == other; }, 20s));
    // Drain what came before, then click through the overlay onto the other window.
    while (xcb_generic_event_t* event = xcb_poll_for_event(desktop.connection())) {
        std::free(event);
    }
    xdotool({"mousemove", "1200", "300", "click", "1"});
    bool clicked = test::waitUntil(
        [&] {
            bool found = false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(desktop.connection())) {
                if ((event->response_type & 0x7F) == XCB_BUTTON_PRESS &&
                    reinterpret_cast<xcb_button_press_event_t*>(event)->event == other) {
                    found = true;
                }
                std::free(event);
            }
            return found;
        },
        20s);
    EXPECT_TRUE(clicked) << "the click did not reach the window below the overlay";

    QImage shot = screenshot();
    EXPECT_TRUE(isMeasurementColor(shot, r.x(), r.y() + 10)) << "the pinned outline is gone";
    EXPECT_TRUE(isMeasurementColor(shot, r.right(), r.y() + 10));
    // The pass is over: no span and no cursor cross any more.
    EXPECT_FALSE(isMeasurementColor(shot, r.x() + 50, y));
    desktop.destroyWindow(other);
}

TEST(Pass, ContextMenuOfASelectionCopiesAndDeletesIt) {
    test::TestDesktop desktop;
    SampleScreen screen(desktop);
    Kalbex kalbex(seasoned());
    ASSERT_TRUE(kalbex.waitUntilReady());
    const QRect r = R::rectangle;
    ASSERT_TRUE(startPass(desktop, r.x() - 10, r.y() - 10));
    ASSERT_TRUE(selectRectangle(desktop));

    // Super plays Control: Super+click on the selection opens the menu; its first item copies.
    const QPoint inside(r.x() + 60, r.y() + 20);
    const QPoint menuPixel = inside + QPoint(30, 12);
    const std::uint32_t underMenu = desktop.screenPixel(menuPixel.x(), menuPixel.y());
    xdotool({"mousemove", QString::number(inside.x()), QString::number(inside.y()), "keydown", "super",
             "click", "1", "keyup", "super"});
    ASSERT_TRUE(waitForPixel(desktop, menuPixel.x(), menuPixel.y(), underMenu, false)) << "no menu";
    xdotool({"key", "Down", "Return"});
    EXPECT_EQ(waitForClipboardChange(), "120 × 40 pt");
    ASSERT_TRUE(waitForPixel(desktop, menuPixel.x(), menuPixel.y(), underMenu)) << "the menu stayed open";

    // A secondary click opens it too; its third item deletes the selection.
    xdotool({"click", "3"});
    ASSERT_TRUE(waitForPixel(desktop, menuPixel.x(), menuPixel.y(), underMenu, false)) << "no menu";
    xdotool({"key", "Down", "Down", "Down", "Return"});
    EXPECT_TRUE(waitForPixel(desktop, r.x() - 1, r.y() + 10, measurementColor, false))
        << "the selection is still drawn";
}

}  // namespace
}  // namespace kalbex::e2e
