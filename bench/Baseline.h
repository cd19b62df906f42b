#pragma once

#include <cstddef>

namespace kalbex::bench {

// Seconds one memcpy of `bytes` bytes takes on this machine right now (the fastest of several
// runs), the yardstick every benchmark reports its ratio to.
double memcpySeconds(std::size_t bytes);

}  // namespace kalbex::bench
