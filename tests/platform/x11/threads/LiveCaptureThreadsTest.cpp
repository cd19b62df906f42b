// The live capture's own threads against the main thread, without Qt, so that ThreadSanitizer sees
// every synchronisation (built under -fsanitize=thread by the tsan preset): the stream thread and
// the thread that applies frames share only the gates, the pacing wake-up and what the posts carry.
// Starts and stops follow each other while frames are on their way, and the capture is destroyed
// with frames still queued.

#include <gtest/gtest.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/x11/X11LiveCapture.h"
#include "support/Threads.h"

namespace kalbex {
namespace {

using namespace std::chrono_literals;
using testing_threads::BlockingQueue;

// The RandR monitors as displays of 1x scale (the capture reads pixels; frames in points do not
// matter here).
std::vector<DisplayGeometry> monitors(xcb_connection_t* c, xcb_window_t root) {
    std::vector<DisplayGeometry> result;
    auto* reply = xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr);
    if (!reply) {
        return result;
    }
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem;
         xcb_randr_monitor_info_next(&it)) {
        DisplayGeometry g;
        g.id = it.data->name;
        g.frame = Rect(it.data->x, it.data->y, it.data->width, it.data->height);
        g.pixelWidth = it.data->width;
        g.pixelHeight = it.data->height;
        result.push_back(g);
    }
    std::free(reply);
    return result;
}

TEST(LiveCaptureThreads, StartsStopsAndFramesAcrossThreads) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::vector<DisplayGeometry> displays = monitors(c, screen->root);
    ASSERT_FALSE(displays.empty());

    std::uint32_t values[] = {0xFF0000, 1};
    xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 50, 50, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    BlockingQueue queue;
    std::size_t frames = 0;
    {
        X11LiveCapture live(queue);
        for (int round = 0; round < 3; ++round) {
            std::optional<std::optional<Failure>> started;
            live.start(
                displays, [&](CapturedDisplay) { ++frames; }, [](Failure f) { ADD_FAILURE() << f.reason; },
                [&](std::optional<Failure> f) { started = f; });
            while (!started) {
                queue.runNext();
            }
            ASSERT_FALSE(started->has_value()) << (*started)->reason;
            // The window keeps changing while this thread applies frames and the next start stops
            // the stream with some still on their way.
            const std::size_t before = frames;
            // Changes that come while a frame is read are gathered into the next one, and a frame
            // equal to the last is not handed on: a round must not end on the colour it began with.
            for (int i = 0; i < 40; ++i) {
                static constexpr std::uint32_t colours[] = {0x00FF00, 0x0000FF, 0xFF00FF};
                std::uint32_t colour = colours[(round * 40 + i) % 3];
                xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXEL, &colour);
                xcb_clear_area(c, 0, window, 0, 0, 0, 0);
                xcb_flush(c);
                std::this_thread::sleep_for(5ms);
                while (queue.pending() > 0) {
                    queue.runNext();
                }
            }
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (frames == before && std::chrono::steady_clock::now() < deadline) {
                if (queue.pending() > 0) {
                    queue.runNext();
                } else {
                    std::this_thread::sleep_for(1ms);
                }
            }
            EXPECT_GT(frames, before) << "round " << round;
        }
        std::uint32_t colour = 0xFFFFFF;
        xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(c, 0, window, 0, 0, 0, 0);
        xcb_flush(c);
        std::this_thread::sleep_for(50ms);
    }
    // Whatever the threads posted before they were joined does nothing now.
    const std::size_t after = frames;
    while (queue.pending() > 0) {
        queue.runNext();
    }
    EXPECT_EQ(frames, after);
    xcb_disconnect(c);
}

}  // namespace
}  // namespace kalbex
