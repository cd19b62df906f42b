// Live capture through X11LiveCapture while another client changes a window: the time from a change
// on the screen to its frame on the main thread (one change at a time, the screen quiet before
// each), and the frames a window repainting at 60 Hz gets. Run it on a virtual desktop of the
// wanted size, e.g. two 3840x2160 monitors:
//   export KALBEX_WAIT_SELECTION=<build>/tests/platform/kalbex-wait-selection
//   tests/desktop-session --screen 7680x2160 <build>/bench/x11/kalbex-live-capture-bench
// Each benchmark reports its ratio to a memcpy of one display's bytes measured in the same run.

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "Baseline.h"
#include "platform/x11/X11Displays.h"
#include "platform/x11/X11LiveCapture.h"

namespace kalbex {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Frames arrive from the capture thread; the benchmark thread runs them as they come.
class WaitingQueue : public MainQueue {
  public:
    void post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
        ready_.notify_one();
    }

    // Runs what arrives until `until`; false when nothing came in time.
    bool runOne(Clock::time_point until) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_until(lock, until, [&] { return !work_.empty(); })) {
            return false;
        }
        auto work = std::move(work_.front());
        work_.pop_front();
        lock.unlock();
        work();
        return true;
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> work_;
};

// Another client's window on the first display, over a screen covered by one window of ours (like
// an overlay), so that every frame is rebuilt without ours.
class Scene {
  public:
    Scene() {
        connection_ = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        ours_ = make(screen, 0, 0, screen->width_in_pixels, screen->height_in_pixels, 0x202020);
        window_ = make(screen, 400, 300, 1200, 800, 0xCC3333);
        std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection_, ours_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        sync();
    }
    ~Scene() { xcb_disconnect(connection_); }

    xcb_window_t ours() const { return ours_; }

    // Repaints the window in a colour of its own; flushed.
    void paint(std::uint32_t rgb) {
        xcb_change_window_attributes(connection_, window_, XCB_CW_BACK_PIXEL, &rgb);
        xcb_clear_area(connection_, 0, window_, 0, 0, 0, 0);
        xcb_flush(connection_);
    }
    void sync() {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

  private:
    xcb_window_t make(xcb_screen_t* screen, int x, int y, int w, int h, std::uint32_t rgb) {
        xcb_window_t window = xcb_generate_id(connection_);
        std::uint32_t values[] = {rgb, 1};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, std::int16_t(x),
                          std::int16_t(y), std::uint16_t(w), std::uint16_t(h), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection_, window);
        return window;
    }

    xcb_connection_t* connection_;
    xcb_window_t ours_ = 0;
    xcb_window_t window_ = 0;
};

std::uint32_t pixel(const CapturedDisplay& frame, int x, int y) {
    const std::uint8_t* p = frame.image.pixel(x, y);
    return (p[0] << 16) | (p[1] << 8) | p[2];
}

struct Running {
    WaitingQueue queue;
    X11Displays displays;
    Scene scene;
    X11LiveCapture live{queue};
    std::optional<CapturedDisplay> last;
    std::size_t frames = 0;

    bool start() {
        live.addOwnWindow(scene.ours());
        std::optional<std::optional<Failure>> started;
        live.start(
            displays.displays(),
            [this](CapturedDisplay c) {
                last = std::move(c);
                ++frames;
            },
            [](Failure) {}, [&](std::optional<Failure> f) { started = f; });
        while (!started && queue.runOne(Clock::now() + 10s)) {
        }
        return started && !started->has_value();
    }
};

void BM_ChangeToFrame(benchmark::State& state) {
    Running r;
    if (!r.start()) {
        state.SkipWithError("live capture did not start");
        return;
    }
    const std::size_t displayBytes = std::size_t(r.displays.displays().at(0).pixelWidth) *
                                     std::size_t(r.displays.displays().at(0).pixelHeight) * 4;
    const double baseline = bench::memcpySeconds(displayBytes);
    std::vector<double> samples;
    std::uint32_t colour = 0x100000;
    for (auto _ : state) {
        colour = colour == 0x100000 ? 0x003000 : 0x100000;
        const auto changed = Clock::now();
        r.scene.paint(colour);
        bool seen = false;
        while (!seen && r.queue.runOne(changed + 5s)) {
            seen = r.last && pixel(*r.last, 800, 600) == colour;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - changed).count();
        if (!seen) {
            state.SkipWithError("no frame with the change");
            return;
        }
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
        // Quiet before the next change, so that each one is the first after a pause.
        while (r.queue.runOne(Clock::now() + 50ms)) {
        }
    }
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2] * 1000;
    state.counters["memcpy_ms"] = baseline * 1000;
    state.counters["median_x_memcpy"] = samples[samples.size() / 2] / baseline;
}
BENCHMARK(BM_ChangeToFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);

// A video-like window: a new picture every 1/60 s for three seconds.
void BM_Repaint60Hz(benchmark::State& state) {
    Running r;
    if (!r.start()) {
        state.SkipWithError("live capture did not start");
        return;
    }
    for (auto _ : state) {
        const std::size_t before = r.frames;
        const auto begin = Clock::now();
        std::uint32_t colour = 0;
        for (int i = 1; i <= 180; ++i) {
            colour = 0x010000 * std::uint32_t(i);
            r.scene.paint(colour);
            const auto next = begin + i * std::chrono::microseconds(16'667);
            while (Clock::now() < next) {
                r.queue.runOne(next);
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        const std::size_t during = r.frames - before;
        // The last picture arrives once its turn comes: nothing is lost, only gathered.
        bool current = r.last && pixel(*r.last, 800, 600) == colour;
        while (!current && r.queue.runOne(Clock::now() + 1s)) {
            current = r.last && pixel(*r.last, 800, 600) == colour;
        }
        state.counters["frames_per_s"] = double(during) / seconds;
        state.counters["last_picture_delivered"] = current ? 1 : 0;
    }
}
BENCHMARK(BM_Repaint60Hz)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace kalbex

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
