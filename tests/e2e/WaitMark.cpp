// kalbex-wait-mark X Y WIDTH HEIGHT present|absent [SECONDS]: waits until some pixel of that screen
// rectangle has the measurement colour of the default preferences (present) or none has (absent).
// Exits 0 once it does, 1 when SECONDS (default 20) pass first, 2 on bad arguments or no display.
// The scripts under tests/e2e use it to wait for what a pass draws instead of sleeping.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

bool isMeasurementColor(std::uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return std::abs(r - 252) <= 3 && std::abs(g - 69) <= 3 && std::abs(b - 77) <= 3;
}

// Whether any pixel of the rectangle has the colour; false when the server sends no image.
bool marked(xcb_connection_t* c, xcb_window_t root, int x, int y, int width, int height) {
    auto* reply =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(x),
                                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                                          static_cast<std::uint16_t>(height), ~0u),
                            nullptr);
    if (!reply) {
        return false;
    }
    const std::uint8_t* data = xcb_get_image_data(reply);
    const int length = xcb_get_image_data_length(reply);
    const int stride = height > 0 ? length / height : 0;
    bool found = false;
    for (int row = 0; row < height && !found; ++row) {
        for (int col = 0; col < width && col * 4 + 4 <= stride; ++col) {
            std::uint32_t p = 0;
            std::memcpy(&p, data + row * stride + col * 4, 4);
            if (isMeasurementColor(p & 0xFFFFFF)) {
                found = true;
                break;
            }
        }
    }
    std::free(reply);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || (std::strcmp(argv[5], "present") != 0 && std::strcmp(argv[5], "absent") != 0)) {
        std::fprintf(stderr, "usage: kalbex-wait-mark X Y WIDTH HEIGHT present|absent [SECONDS]\n");
        return 2;
    }
    const int x = std::atoi(argv[1]);
    const int y = std::atoi(argv[2]);
    const int width = std::atoi(argv[3]);
    const int height = std::atoi(argv[4]);
    const bool present = std::strcmp(argv[5], "present") == 0;
    const double seconds = argc > 6 ? std::atof(argv[6]) : 20;
    if (width < 1 || height < 1) {
        std::fprintf(stderr, "kalbex-wait-mark: empty rectangle\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "kalbex-wait-mark: no display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    int status = 1;
    for (;;) {
        if (marked(c, root, x, y, width, height) == present) {
            status = 0;
            break;
        }
        if (Clock::now() >= deadline) {
            break;
        }
        // Polling without a pause would keep the X server (and a core) busy answering us.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    xcb_disconnect(c);
    return status;
}
