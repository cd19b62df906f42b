// kalbex-pass-latency X Y PASSES: how long the hot key takes to give an interactive overlay, measured
// from outside on the running desktop. Each pass presses Shift+Ctrl+D through xdotool and watches the
// screen pixel (X+5, Y) until the overlay's cursor cross appears there (it is painted only after the
// pass took the keyboard), then ends the pass with Escape. xdotool's own start-up is measured apart
// (a key press without effect) and reported, so that it can be taken off.

#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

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

bool isMeasurementColor(std::uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return std::abs(r - 252) <= 3 && std::abs(g - 69) <= 3 && std::abs(b - 77) <= 3;
}

pid_t xdotool(const char* keys) {
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>("xdotool"), const_cast<char*>("key"), const_cast<char*>(keys), nullptr};
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv, environ) != 0) {
        std::perror("xdotool");
        std::exit(1);
    }
    return pid;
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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: kalbex-pass-latency X Y PASSES\n");
        return 2;
    }
    const int x = std::atoi(argv[1]) + 5, y = std::atoi(argv[2]), passes = std::atoi(argv[3]);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    std::vector<double> pass;
    for (int i = 0; i < passes; ++i) {
        if (!waitFor(c, root, x, y, false)) {
            std::fprintf(stderr, "a pass is still on screen\n");
            return 1;
        }
        const auto start = Clock::now();
        pid_t pid = xdotool("shift+ctrl+d");
        if (!waitFor(c, root, x, y, true)) {
            std::fprintf(stderr, "no pass after the hot key\n");
            return 1;
        }
        pass.push_back(ms(Clock::now() - start));
        waitpid(pid, nullptr, 0);
        waitpid(xdotool("Escape"), nullptr, 0);
    }
    std::vector<double> tool;
    for (int i = 0; i < passes; ++i) {
        const auto start = Clock::now();
        waitpid(xdotool("shift"), nullptr, 0);
        tool.push_back(ms(Clock::now() - start));
    }
    std::printf("hot key to interactive overlay, %d passes:", passes);
    for (double v : pass) {
        std::printf(" %.1f", v);
    }
    std::printf(
        " ms\nmedian %.1f ms, of which up to %.1f ms is xdotool starting (median of a key press without "
        "effect)\n",
        median(pass), median(tool));
    xcb_disconnect(c);
    return 0;
}
