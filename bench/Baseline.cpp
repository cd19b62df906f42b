/*
 * Times a plain memcpy in two ways: memcpySeconds gives other benchmarks a number to divide by,
 * and BM_Memcpy reports the same copy as a benchmark of its own at two image sizes.
 */
#include "Baseline.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace kalbex::bench {

double memcpySeconds(std::size_t bytes) {
    // Filling both buffers writes to their pages before the clock starts, so the first run doesn't
    // pay for page faults.
    std::vector<char> from(bytes, 1);
    std::vector<char> to(bytes, 0);
    double best = 1e9;
    for (int run = 0; run < 15; ++run) {
        auto start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        // Nothing reads the copy, so without these two calls the compiler could drop it.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

namespace {
void BM_Memcpy(benchmark::State& state) {
    auto bytes = static_cast<std::size_t>(state.range(0));
    std::vector<char> from(bytes, 1);
    std::vector<char> to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Memcpy)->Arg(5120 * 2880 * 4)->Arg(1920 * 1080 * 4)->Unit(benchmark::kMillisecond);
}  // namespace

}  // namespace kalbex::bench
