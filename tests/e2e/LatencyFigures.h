#pragma once

// What the latency probes share: times in milliseconds, medians, and the lines of a run of passes
// that the measuring scripts read.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace kalbex::latency {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// 0 for none.
inline double median(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The first pass on its own, then the later ones and their median.
inline void printPasses(const std::vector<double>& passes) {
    if (passes.empty()) {
        return;
    }
    std::printf("first pass after launch: %.1f ms\n", passes.front());
    const std::vector<double> rest(passes.begin() + 1, passes.end());
    std::printf("later passes:");
    for (double v : rest) {
        std::printf(" %.1f", v);
    }
    std::printf(" ms\nmedian of %zu later passes: %.1f ms\n", rest.size(), median(rest));
}

}  // namespace kalbex::latency
