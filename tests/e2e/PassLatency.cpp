// kalbex-pass-latency X Y LATER [PAUSE_MS]: how long the hot key takes to give an interactive overlay,
// measured from outside on the running desktop: the first pass on its own, then LATER passes, each
// pressed as soon as the one before has left the screen, or PAUSE_MS after that.
// Each pass presses Shift+Ctrl+D with the pointer at (X, Y) and watches the screen pixel (X+5, Y)
// until the overlay's cursor cross appears there (it is painted only after the pass took the
// keyboard), then ends the pass with Escape. Keys and the pointer go through XTEST from this
// program, so no tool's start-up is in the figures.

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <thread>
#include <vector>

#include "LatencyFigures.h"

namespace {

using kalbex::latency::Clock;
using kalbex::latency::ms;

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

bool isMeasurementColor(std::uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return std::abs(r - 252) <= 3 && std::abs(g - 69) <= 3 && std::abs(b - 77) <= 3;
}

bool waitFor(xcb_connection_t* c, xcb_window_t root, int x, int y, bool present) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        if (isMeasurementColor(pixel(c, root, x, y)) == present) {
            return true;
        }
        // Polling without a pause would keep the X server (and a core) busy answering us.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class Keyboard {
  public:
    explicit Keyboard(xcb_connection_t* c) : c_(c), symbols_(xcb_key_symbols_alloc(c)) {}
    ~Keyboard() { xcb_key_symbols_free(symbols_); }

    // Presses the keys in order and releases them in reverse, as one burst.
    void chord(std::initializer_list<xcb_keysym_t> keys) {
        for (xcb_keysym_t k : keys) {
            send(XCB_KEY_PRESS, k);
        }
        for (auto k = std::rbegin(keys); k != std::rend(keys); ++k) {
            send(XCB_KEY_RELEASE, *k);
        }
        xcb_flush(c_);
    }

    bool knows(xcb_keysym_t key) const { return code(key) != 0; }

  private:
    xcb_keycode_t code(xcb_keysym_t key) const {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, key);
        const xcb_keycode_t first = codes ? codes[0] : 0;
        std::free(codes);
        return first;
    }

    void send(std::uint8_t type, xcb_keysym_t key) {
        xcb_test_fake_input(c_, type, code(key), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

    xcb_connection_t* c_;
    xcb_key_symbols_t* symbols_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: kalbex-pass-latency X Y LATER [PAUSE_MS]\n");
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]), later = std::atoi(argv[3]);
    const int pause = argc == 5 ? std::atoi(argv[4]) : 0;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (!xtest || !xtest->present) {
        std::fprintf(stderr, "the X server has no XTEST\n");
        return 1;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    Keyboard keyboard(c);
    for (xcb_keysym_t k : {XK_Shift_L, XK_Control_L, XK_d, XK_Escape}) {
        if (!keyboard.knows(k)) {
            std::fprintf(stderr, "no key code for keysym 0x%x\n", unsigned(k));
            return 1;
        }
    }
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, std::int16_t(x), std::int16_t(y), 0);
    xcb_flush(c);

    std::vector<double> passes;
    for (int i = 0; i <= later; ++i) {
        if (!waitFor(c, root, x + 5, y, false)) {
            std::fprintf(stderr, "a pass is still on screen\n");
            return 1;
        }
        if (pause > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        }
        const auto start = Clock::now();
        keyboard.chord({XK_Shift_L, XK_Control_L, XK_d});
        if (!waitFor(c, root, x + 5, y, true)) {
            std::fprintf(stderr, "no pass after the hot key\n");
            return 1;
        }
        passes.push_back(ms(Clock::now() - start));
        keyboard.chord({XK_Escape});
    }
    if (!waitFor(c, root, x + 5, y, false)) {
        std::fprintf(stderr, "the last pass stayed on screen\n");
        return 1;
    }
    kalbex::latency::printPasses(passes);
    xcb_disconnect(c);
    return 0;
}
