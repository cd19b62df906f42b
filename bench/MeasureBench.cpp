// kalbex-measure's batches without the decoder: 10,000 points of a points file measured on a 4K
// screenshot, parsing, scanning and formatting included, against a memcpy of the image.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <sstream>
#include <string>

#include "Baseline.h"
#include "UiImage.h"
#include "measure/Arguments.h"
#include "measure/Program.h"

namespace kalbex::bench {

namespace {

constexpr int batchSize = 10000;

const PixelBuffer& uiScreenshot4K() {
    static const PixelBuffer image = [] {
        Image img = makeUiImage(3840, 2160);
        return PixelBuffer(img.width, img.height, std::move(img.bytes));
    }();
    return image;
}

// Points spread over the whole image, as a points file holds them.
std::string pointsFile(int width, int height) {
    std::mt19937 rng(4096);
    std::string text;
    for (int n = 0; n < batchSize; ++n) {
        text += measure::numberText(std::uniform_int_distribution<int>(0, width * 10 - 1)(rng) / 10.0) + " " +
                measure::numberText(std::uniform_int_distribution<int>(0, height * 10 - 1)(rng) / 10.0) +
                "\n";
    }
    return text;
}

// items_per_second counts points over processor time; memcpy_ratio compares the fastest batch with
// the fastest of several copies of the image (see DetectorBench).
void measureBatch(benchmark::State& state, measure::Command command, bool json) {
    const PixelBuffer& image = uiScreenshot4K();
    const std::string points = pointsFile(image.width(), image.height());
    measure::Request request;
    request.command = command;
    request.tolerance = 0.1;
    request.scale = 2;
    request.json = json;
    double fastest = 1e9;
    for (auto _ : state) {
        std::istringstream in(points);
        std::ostringstream out;
        auto start = std::chrono::steady_clock::now();
        auto error = measure::measurePoints(request, image, "shot.png", in, "points.txt", out);
        fastest = std::min(fastest,
                           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (error) {
            state.SkipWithError(error->c_str());
            return;
        }
        benchmark::DoNotOptimize(out.str().data());
    }
    state.SetItemsProcessed(state.iterations() * batchSize);
    double copy = memcpySeconds(image.bytes().size());
    state.counters["memcpy_ratio"] = fastest / copy;
    state.counters["fastest_ms"] = fastest * 1e3;
}

}  // namespace

BENCHMARK_CAPTURE(measureBatch, edges, measure::Command::edges, false)
    ->Name("BM_MeasurePoints/edges/3840x2160/10000")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(measureBatch, edgesJson, measure::Command::edges, true)
    ->Name("BM_MeasurePoints/edges_json/3840x2160/10000")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(measureBatch, colour, measure::Command::colour, false)
    ->Name("BM_MeasurePoints/colour/3840x2160/10000")
    ->Unit(benchmark::kMillisecond);

}  // namespace kalbex::bench
