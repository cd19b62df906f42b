/*
 * Follows shared-memory buffers through the compositor: a colour is written into one, shown on a
 * layer surface and read back from a screen capture. Showing a second buffer makes the compositor
 * release the first, which has to clear its busy mark and run its callback once. The surface must
 * be configured before a buffer is shown on it. A separate test goes through sizes for which no
 * buffer may be made.
 */
#include "platform/wayland/WaylandShmBuffer.h"

#include <gtest/gtest.h>
#include <wayland-client.h>

#include <cstring>
#include <optional>

#include "platform/qt/QtMainQueue.h"
#include "platform/wayland/WaylandCapture.h"
#include "platform/wayland/support/WaylandTestDesktop.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace kalbex {
namespace {

using test::waitUntil;

// A small surface of ours in the overlay layer at the top-left corner of HEADLESS-1.
class Corner {
  public:
    Corner(WaylandConnection& connection, wl_output* output) {
        surface_ = wl_compositor_create_surface(connection.compositor());
        layer_ = zwlr_layer_shell_v1_get_layer_surface(connection.layerShell(), surface_, output,
                                                       ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "kalbex-test");
        zwlr_layer_surface_v1_set_size(layer_, width, height);
        // Anchored to two edges, the surface sits in the output's corner, so the sampled point
        // (10, 10) falls inside its 64 x 32 area.
        zwlr_layer_surface_v1_set_anchor(
            layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
        static const zwlr_layer_surface_v1_listener listener = {
            .configure =
                [](void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t,
                   std::uint32_t) {
                    zwlr_layer_surface_v1_ack_configure(layer, serial);
                    // Nothing is attached here, unlike a surface that draws itself: the test waits
                    // for this flag and then calls show(), as a buffer before the first configure
                    // is a protocol error.
                    static_cast<Corner*>(data)->configured_ = true;
                },
            .closed = [](void*, zwlr_layer_surface_v1*) {},
        };
        zwlr_layer_surface_v1_add_listener(layer_, &listener, this);
        wl_surface_commit(surface_);
        connection.flush();
    }
    ~Corner() {
        zwlr_layer_surface_v1_destroy(layer_);
        wl_surface_destroy(surface_);
    }

    bool configured() const { return configured_; }

    // Call it once configured() is true. The commit lends the buffer to the compositor, and
    // setBusy() records that until the release arrives.
    void show(WaylandShmBuffer& buffer) {
        wl_surface_attach(surface_, buffer.buffer(), 0, 0);
        wl_surface_damage(surface_, 0, 0, width, height);
        wl_surface_commit(surface_);
        buffer.setBusy();
    }

    static constexpr int width = 64;
    static constexpr int height = 32;

  private:
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
    bool configured_ = false;
};

std::unique_ptr<WaylandShmBuffer> filled(WaylandConnection& connection, std::uint32_t xrgb) {
    auto buffer = WaylandShmBuffer::create(connection.shm(), Corner::width, Corner::height, Corner::width * 4,
                                           WL_SHM_FORMAT_XRGB8888);
    if (buffer) {
        for (std::size_t i = 0; i < buffer->size(); i += 4) {
            // XRGB8888 is a little-endian 32-bit word, so on a little-endian machine 0xFF0000 is
            // stored as the bytes 00 00 FF 00. memcpy asks no alignment of the byte pointer.
            std::memcpy(buffer->data() + i, &xrgb, 4);
        }
    }
    return buffer;
}

TEST(WaylandShmBufferTest, TheCompositorShowsWhatWeWroteAndGivesTheBufferBack) {
    QtMainQueue queue;
    WaylandConnection connection;
    ASSERT_TRUE(connection.connected()) << connection.error();
    WaylandDisplays displays(connection);
    ASSERT_EQ(displays.displays().size(), 2u);
    const std::uint32_t left = displays.displays()[0].id;
    WaylandCapture capture(connection, displays, queue);
    // The colour at (10, 10) of HEADLESS-1 in a fresh capture, 0x1000000 when it failed.
    auto shownColour = [&] {
        // Empty means no answer yet, which keeps a capture still under way apart from one that
        // failed.
        std::optional<Result<std::vector<CapturedDisplay>>> result;
        capture.capture([&](Result<std::vector<CapturedDisplay>> r) { result = std::move(r); });
        waitUntil([&] { return result.has_value(); });
        if (!result || !result->ok()) {
            // One above the largest 24-bit colour, 0xFFFFFF, so a failed capture cannot match an
            // expected colour.
            return 0x1000000u;
        }
        const std::uint8_t* p = (*result->value)[0].image.pixel(10, 10);
        // The captured pixel has red first: the bytes 00 00 FF give 0x0000FF, blue.
        return std::uint32_t(p[0] << 16 | p[1] << 8 | p[2]);
    };

    Corner corner(connection, connection.output(left));
    ASSERT_TRUE(waitUntil([&] { return corner.configured(); }));
    auto red = filled(connection, 0xFF0000);
    auto blue = filled(connection, 0x0000FF);
    ASSERT_TRUE(red && blue);
    // A count rather than a flag, so that a second release would show as well.
    int redReleased = 0;
    red->onReleased([&] { ++redReleased; });

    corner.show(*red);
    EXPECT_TRUE(red->busy());
    // A commit reaches the screen with some later frame, so each poll takes a whole new capture
    // until the colour is there.
    EXPECT_TRUE(waitUntil([&] { return shownColour() == 0xFF0000; }));
    // Replaced, the first buffer comes back to us through the main loop.
    corner.show(*blue);
    EXPECT_TRUE(waitUntil([&] { return shownColour() == 0x0000FF; }));
    // The release is an event of its own and may come after the new colour is already visible.
    EXPECT_TRUE(waitUntil([&] { return !red->busy(); }));
    EXPECT_EQ(redReleased, 1);
}

TEST(WaylandShmBufferTest, SizesThatMakeNoBufferMakeNone) {
    WaylandConnection connection;
    ASSERT_TRUE(connection.connected()) << connection.error();
    struct Case {
        int width, height, stride;
    };
    // In turn: no width, no height, a stride of 9 where ten pixels need 40 bytes, a negative
    // width, and 262144 * 65536 = 17179869184 bytes, more than the signed 32-bit size of a wl_shm
    // pool can hold.
    const Case cases[] = {{0, 10, 40}, {10, 0, 40}, {10, 10, 9}, {-1, 10, 40}, {65536, 65536, 262144}};
    for (const Case& c : cases) {
        EXPECT_EQ(
            WaylandShmBuffer::create(connection.shm(), c.width, c.height, c.stride, WL_SHM_FORMAT_XRGB8888),
            nullptr)
            << c.width << "x" << c.height << " stride " << c.stride;
    }
    EXPECT_EQ(WaylandShmBuffer::create(nullptr, 10, 10, 40, WL_SHM_FORMAT_XRGB8888), nullptr);
}

}  // namespace
}  // namespace kalbex
