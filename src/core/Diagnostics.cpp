#include "core/Diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kalbex {

void diagnose(std::string_view line) {
    // One write, so lines from two threads do not interleave.
    const std::string text = "kalbex: " + std::string(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void diagnoseAndAbort(std::string_view line) {
    diagnose(line);
    std::abort();
}

}  // namespace kalbex
