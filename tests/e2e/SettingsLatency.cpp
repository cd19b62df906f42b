// kalbex-settings-latency ICON_X ICON_Y PROBE_X PROBE_Y OPENINGS: how long a click on the tray icon
// takes to give the drawn settings popup, measured from outside on the running desktop. Each opening
// clicks the icon through xdotool and watches the screen pixel at the probe, a point inside the
// popup, until it shows the popup's background; Escape closes the popup again. The first opening
// only learns that background. xdotool's own start-up is measured apart (a pointer move without a
// click) and reported, so that it can be taken off.

#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "LatencyFigures.h"

extern char** environ;

namespace {

using kalbex::latency::Clock;
using kalbex::latency::median;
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

pid_t xdotool(std::vector<std::string> arguments) {
    std::vector<char*> argv{const_cast<char*>("xdotool")};
    for (std::string& a : arguments) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) {
        std::perror("xdotool");
        std::exit(1);
    }
    return pid;
}

// Waits until the probe shows (or, with `shows` false, no longer shows) the colour.
template <typename Test>
bool waitFor(Test test) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        if (test()) {
            return true;
        }
        // Polling without a pause would keep the X server (and a core) busy answering us.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: kalbex-settings-latency ICON_X ICON_Y PROBE_X PROBE_Y OPENINGS\n");
        return 2;
    }
    const std::string iconX = argv[1], iconY = argv[2];
    const int x = std::atoi(argv[3]), y = std::atoi(argv[4]), openings = std::atoi(argv[5]);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::uint32_t closed = pixel(c, root, x, y);
    auto click = [&] { return xdotool({"mousemove", iconX, iconY, "click", "1"}); };
    auto close = [&] { waitpid(xdotool({"key", "Escape"}), nullptr, 0); };

    // The first opening: what the popup looks like at the probe once it has settled.
    waitpid(click(), nullptr, 0);
    if (!waitFor([&] { return pixel(c, root, x, y) != closed; })) {
        std::fprintf(stderr, "no popup at the probe after a click on the icon\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::uint32_t open = pixel(c, root, x, y);
    close();

    std::vector<double> times;
    for (int i = 0; i < openings; ++i) {
        if (!waitFor([&] { return pixel(c, root, x, y) == closed; })) {
            std::fprintf(stderr, "the popup did not close\n");
            return 1;
        }
        // Clicks closer together than a double click would read as one.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        const auto start = Clock::now();
        pid_t pid = click();
        if (!waitFor([&] { return pixel(c, root, x, y) == open; })) {
            std::fprintf(stderr, "no popup after a click on the icon\n");
            return 1;
        }
        times.push_back(ms(Clock::now() - start));
        waitpid(pid, nullptr, 0);
        close();
    }
    std::vector<double> tool;
    for (int i = 0; i < openings; ++i) {
        const auto start = Clock::now();
        waitpid(xdotool({"mousemove", iconX, iconY}), nullptr, 0);
        tool.push_back(ms(Clock::now() - start));
    }
    std::printf("tray click to drawn settings popup, %d openings:", openings);
    for (double v : times) {
        std::printf(" %.1f", v);
    }
    std::printf(
        " ms\nmedian %.1f ms, of which up to %.1f ms is xdotool starting (median of a pointer move "
        "without a click)\n",
        median(times), median(tool));
    xcb_disconnect(c);
    return 0;
}
