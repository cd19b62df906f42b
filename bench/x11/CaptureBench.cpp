// Still capture of the whole X screen through X11Capture, read from the root and rebuilt with
// XComposite while a window of ours is mapped over three other windows. Run it on a virtual
// desktop of the wanted size:
//   export KALBEX_WAIT_SELECTION=<build>/tests/platform/kalbex-wait-selection
//   tests/desktop-session --screen 3840x2160 <build>/bench/x11/kalbex-capture-bench
// Each benchmark reports its ratio to a memcpy of the same bytes measured in the same run.

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "Baseline.h"
#include "platform/x11/X11Capture.h"
#include "platform/x11/X11Displays.h"

namespace kalbex {
namespace {

// Completions arrive from the conversion thread; the benchmark thread runs them as they come.
class WaitingQueue : public MainQueue {
  public:
    void post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
        ready_.notify_one();
    }

    void runOne() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !work_.empty(); });
        auto work = std::move(work_.front());
        work_.pop_front();
        lock.unlock();
        work();
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> work_;
};

// One whole capture; `mainThread` gets the time the capture call itself took (X reads and, with a
// window of ours, the rebuild), without the conversion that follows on another thread.
std::size_t captureOnce(X11Capture& capture, WaitingQueue& queue, double* mainThread = nullptr) {
    std::size_t bytes = 0;
    bool ok = false;
    auto start = std::chrono::steady_clock::now();
    capture.capture([&](Result<std::vector<CapturedDisplay>> result) {
        ok = result.ok();
        if (ok) {
            for (const CapturedDisplay& c : *result.value) {
                bytes += c.image.bytes().size();
            }
        }
    });
    if (mainThread) {
        *mainThread += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    queue.runOne();
    return ok ? bytes : 0;
}

// Three windows of another client, and one of ours over them when `ours` is set.
class Scene {
  public:
    explicit Scene(bool ours) {
        connection_ = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const std::uint32_t colours[] = {0xCC3333, 0x33CC33, 0x3333CC, 0xFF00FF};
        const int count = ours ? 4 : 3;
        for (int i = 0; i < count; ++i) {
            xcb_window_t w = xcb_generate_id(connection_);
            std::uint32_t values[] = {colours[i], 1};
            xcb_create_window(connection_, XCB_COPY_FROM_PARENT, w, screen->root, 200 + 500 * i,
                              150 + 300 * i, 1200, 800, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                              XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
            xcb_map_window(connection_, w);
            windows_.push_back(w);
        }
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    ~Scene() { xcb_disconnect(connection_); }
    xcb_window_t last() const { return windows_.back(); }

  private:
    xcb_connection_t* connection_;
    std::vector<xcb_window_t> windows_;
};

void runCapture(benchmark::State& state, bool withOurWindow) {
    WaitingQueue queue;
    X11Displays displays;
    X11Capture capture(displays, queue);
    Scene scene(withOurWindow);
    if (withOurWindow) {
        capture.addOwnWindow(scene.last());
    }
    std::size_t bytes = 0;
    for (int i = 0; i < 5; ++i) {  // warm-up: connection, segment, canvas, page faults
        bytes = captureOnce(capture, queue);
    }
    if (bytes == 0) {
        state.SkipWithError("capture failed");
        return;
    }
    double baseline = bench::memcpySeconds(bytes);
    double mainThread = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(captureOnce(capture, queue, &mainThread));
    }
    state.counters["call_ms"] = mainThread * 1000 / static_cast<double>(state.iterations());
    state.counters["pixels"] = static_cast<double>(bytes / 4);
    state.counters["memcpy_ms"] = baseline * 1000;
    state.counters["x_memcpy"] =
        benchmark::Counter(baseline * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StillCapture(benchmark::State& state) {
    runCapture(state, false);
}
void BM_CaptureWithCompositeRebuild(benchmark::State& state) {
    runCapture(state, true);
}
BENCHMARK(BM_StillCapture)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CaptureWithCompositeRebuild)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace kalbex

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
