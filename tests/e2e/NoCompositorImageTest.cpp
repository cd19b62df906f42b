// Reference images on a desktop without a compositing manager, where windows cannot blend: the
// image is drawn opaque, and during a pass with the image tool the frozen screen takes the clicks
// that would otherwise reach live windows it hides.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QImage>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>

#include "e2e/E2eSupport.h"

namespace kalbex::e2e {
namespace {

using namespace std::chrono_literals;

TEST(NoCompositorImage, ImageIsOpaqueAndTheFrozenScreenKeepsClicksFromTheWindowsBelow) {
    test::TestDesktop desktop;
    const std::uint32_t backdropColor = 0x336699;
    const std::uint32_t mockUpColor = 0xFF2000;
    xcb_window_t backdrop = desktop.createWindow({0, 0, 1920, 1080}, backdropColor);
    const std::uint32_t mask = XCB_EVENT_MASK_BUTTON_PRESS;
    xcb_change_window_attributes(desktop.connection(), backdrop, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(desktop.connection());
    ASSERT_TRUE(waitForPixel(desktop, 960, 540, backdropColor));

    QTemporaryDir files;
    QImage mockUp(200, 100, QImage::Format_RGB32);
    mockUp.fill(QColor::fromRgb(mockUpColor));
    const QString path = files.filePath(QStringLiteral("mock-up.png"));
    ASSERT_TRUE(mockUp.save(path));
    ASSERT_EQ(
        tool(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "image/png", "-i", path}).exitCode,
        0);

    PreferenceValues values = seasoned();
    values.shortcuts["imageOverlay"] = KeyBinding{34, 0, "I"};
    Kalbex kalbex(values);
    ASSERT_TRUE(kalbex.waitUntilReady());
    ASSERT_TRUE(startPass(desktop, 300, 300));
    xdotool({"key", "i", "ctrl+v"});
    ASSERT_TRUE(waitForPixel(desktop, 960, 540, mockUpColor)) << "no opaque image";

    // A click beside the image lands on the frozen screen, not on the window it shows.
    while (xcb_generic_event_t* event = xcb_poll_for_event(desktop.connection())) {
        std::free(event);
    }
    xdotool({"mousemove", "400", "700", "click", "1"});

    // Escape still ends the pass; the image stays, opaque, over the live screen.
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitForPixel(desktop, 305, 300, measurementColor, false)) << "the pass did not end";
    EXPECT_TRUE(similar(desktop.screenPixel(960, 540), mockUpColor));

    // Now a click elsewhere reaches the window. Events come in order: had the first click gone
    // through, its press would come before this one's.
    xdotool({"mousemove", "450", "750", "click", "1"});
    bool first = false;
    bool second = false;
    test::waitUntil(
        [&] {
            while (xcb_generic_event_t* event = xcb_poll_for_event(desktop.connection())) {
                auto* press = reinterpret_cast<xcb_button_press_event_t*>(event);
                if ((event->response_type & 0x7F) == XCB_BUTTON_PRESS && press->event == backdrop) {
                    (press->event_x == 400 ? first : second) = true;
                }
                std::free(event);
            }
            return second;
        },
        20s);
    EXPECT_TRUE(second) << "the click after the pass did not reach the window";
    EXPECT_FALSE(first) << "a click went through the frozen screen";
    desktop.destroyWindow(backdrop);
}

}  // namespace
}  // namespace kalbex::e2e
