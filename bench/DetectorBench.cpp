// The detectors on whole-display images: content bounds against a memcpy of the same bytes, the
// edge scanner per call on UI-like content and on a flat image (its longest walk).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "Baseline.h"
#include "UiImage.h"
#include "core/ContentBounds.h"
#include "core/EdgeScan.h"

namespace kalbex::bench {

namespace {

const Image& uiImage(int width) {
    static const Image large = makeUiImage(5120, 2880);
    static const Image small = makeUiImage(1920, 1080);
    return width == 5120 ? large : small;
}

const Image& flatImage() {
    static const Image img(5120, 2880, 128);
    return img;
}

// memcpy_ratio compares the fastest iteration with the fastest of several memcpy runs
// (memcpySeconds), so that other processes on a shared machine slow neither side of the ratio;
// memcpy_ratio_mean uses the mean iteration instead.
void contentBoundsOnUi(benchmark::State& state, int width, int height) {
    const Image& img = uiImage(width);
    const Rect whole(0, 0, width, height);
    double total = 0;
    double fastest = 1e9;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto box = contentBounds(img.width, img.height, img.bytes, false, whole, 0.1);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(box);
        total += seconds;
        fastest = std::min(fastest, seconds);
    }
    double copy = memcpySeconds(img.bytes.size());
    state.counters["memcpy_ratio"] = fastest / copy;
    state.counters["memcpy_ratio_mean"] = total / static_cast<double>(state.iterations()) / copy;
    state.counters["memcpy_ms"] = copy * 1e3;
    state.counters["fastest_ms"] = fastest * 1e3;
}

void scanEdgesOn(benchmark::State& state, const Image& img,
                 const std::vector<std::array<double, 2>>& points) {
    std::size_t next = 0;
    for (auto _ : state) {
        const auto& p = points[next];
        next = next + 1 == points.size() ? 0 : next + 1;
        Rect r = scanEdges(img.width, img.height, img.bytes, false, p[0], p[1], 0.1, 2);
        benchmark::DoNotOptimize(r);
    }
}

void scanEdgesOnUi(benchmark::State& state) {
    const Image& img = uiImage(5120);
    std::mt19937 rng(20);
    std::vector<std::array<double, 2>> points;
    for (int n = 0; n < 20; ++n) {
        points.push_back({std::uniform_real_distribution<double>(0, img.width)(rng),
                          std::uniform_real_distribution<double>(0, img.height)(rng)});
    }
    scanEdgesOn(state, img, points);
}

void scanEdgesOnFlat(benchmark::State& state) {
    scanEdgesOn(state, flatImage(), {{2560.5, 1440.5}});
}

}  // namespace

BENCHMARK_CAPTURE(contentBoundsOnUi, 5120x2880, 5120, 2880)
    ->Name("BM_ContentBounds/5120x2880")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(contentBoundsOnUi, 1920x1080, 1920, 1080)
    ->Name("BM_ContentBounds/1920x1080")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(scanEdgesOnUi)->Name("BM_ScanEdges/ui5K")->Unit(benchmark::kMicrosecond);
BENCHMARK(scanEdgesOnFlat)->Name("BM_ScanEdges/flat5K")->Unit(benchmark::kMicrosecond);

}  // namespace kalbex::bench
