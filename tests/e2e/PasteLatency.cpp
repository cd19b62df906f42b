// kalbex-paste-latency X Y: how long Ctrl+V takes to show a pasted image, measured from outside on
// the running desktop. Presses Ctrl+V through XTEST and watches the screen pixel (X, Y) until it
// differs clearly from what it was before the keys; prints the milliseconds. Exits 1 when nothing
// changed within 20 s, 2 on bad arguments or no display.

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::uint32_t pixel(xcb_connection_t* c, xcb_window_t root, int x, int y) {
    auto* reply =
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, x, y, 1, 1, ~0u), nullptr);
    std::uint32_t p = 0;
    if (reply && xcb_get_image_data_length(reply) >= 4) {
        std::memcpy(&p, xcb_get_image_data(reply), 4);
    }
    std::free(reply);
    return p & 0xFFFFFF;
}

bool differs(std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 12) {
            return true;
        }
    }
    return false;
}

xcb_keycode_t code(xcb_key_symbols_t* symbols, xcb_keysym_t key) {
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, key);
    const xcb_keycode_t first = codes ? codes[0] : 0;
    std::free(codes);
    return first;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kalbex-paste-latency X Y\n");
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "kalbex-paste-latency: no display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    const xcb_keycode_t control = code(symbols, XK_Control_L), v = code(symbols, XK_v);
    xcb_key_symbols_free(symbols);
    if (!control || !v) {
        std::fprintf(stderr, "kalbex-paste-latency: no Ctrl or V key\n");
        return 2;
    }
    const std::uint32_t before = pixel(c, root, x, y);
    const auto start = Clock::now();
    for (auto [type, key] : {std::pair{XCB_KEY_PRESS, control},
                             {XCB_KEY_PRESS, v},
                             {XCB_KEY_RELEASE, v},
                             {XCB_KEY_RELEASE, control}}) {
        xcb_test_fake_input(c, std::uint8_t(type), key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    xcb_flush(c);
    const auto deadline = start + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        if (differs(pixel(c, root, x, y), before)) {
            std::printf("%.1f\n", std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            xcb_disconnect(c);
            return 0;
        }
        // Polling without a pause would keep the X server (and a core) busy answering us.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    xcb_disconnect(c);
    return 1;
}
