#pragma once

#include <string_view>

namespace kalbex {

// The one way the program tells what went wrong on standard error: one line, "kalbex: <line>". Any
// thread; a line is written whole.
void diagnose(std::string_view line);

// For a programming error: the line, then the program stops.
[[noreturn]] void diagnoseAndAbort(std::string_view line);

}  // namespace kalbex
