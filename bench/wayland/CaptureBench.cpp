// Still capture of every output through WaylandCapture (wlr-screencopy into shared memory, then the
// conversion). Run it on a Wayland desktop of the wanted size:
//   tests/wayland-session --screen 3840x2160 <build>/bench/wayland/kalbex-wayland-capture-bench
// Reports the time per capture of all outputs, per output, the time the capture call holds the
// main thread, and the ratio to a memcpy of the same bytes measured in the same run.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "Baseline.h"
#include "platform/wayland/WaylandCapture.h"

namespace kalbex {
namespace {

// Completions arrive from the capture's worker; the benchmark thread runs them as they come.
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

struct Captured {
    std::size_t bytes = 0;
    std::size_t outputs = 0;
};

Captured captureOnce(WaylandCapture& capture, WaitingQueue& queue, double* mainThread = nullptr) {
    Captured captured;
    auto start = std::chrono::steady_clock::now();
    capture.capture([&](Result<std::vector<CapturedDisplay>> result) {
        if (result.ok()) {
            for (const CapturedDisplay& c : *result.value) {
                captured.bytes += c.image.bytes().size();
            }
            captured.outputs = result.value->size();
        }
    });
    if (mainThread) {
        *mainThread += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    queue.runOne();
    return captured;
}

void BM_WaylandStillCapture(benchmark::State& state) {
    WaitingQueue queue;
    WaylandConnection connection;
    if (!connection.connected()) {
        state.SkipWithError(connection.error().c_str());
        return;
    }
    WaylandDisplays displays(connection);
    WaylandCapture capture(connection, displays, queue);
    Captured captured;
    for (int i = 0; i < 3; ++i) {  // warm-up: page faults of the pixel storage
        captured = captureOnce(capture, queue);
    }
    if (captured.bytes == 0) {
        state.SkipWithError("capture failed");
        return;
    }
    double baseline = bench::memcpySeconds(captured.bytes);
    double mainThread = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(captureOnce(capture, queue, &mainThread));
    }
    double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double iterations = static_cast<double>(state.iterations());
    state.counters["outputs"] = static_cast<double>(captured.outputs);
    state.counters["per_output_ms"] = total * 1000 / iterations / static_cast<double>(captured.outputs);
    state.counters["call_ms"] = mainThread * 1000 / iterations;
    state.counters["pixels"] = static_cast<double>(captured.bytes / 4);
    state.counters["memcpy_ms"] = baseline * 1000;
    state.counters["x_memcpy"] =
        benchmark::Counter(baseline * iterations, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WaylandStillCapture)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace kalbex

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
