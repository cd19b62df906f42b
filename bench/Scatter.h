#pragma once

#include <cstdint>

namespace kalbex {

// The same scattered whole numbers on every run, so that scenes compare across builds.
class Scatter {
  public:
    // A whole number in [0, range).
    double next(double range) {
        seed_ = seed_ * 1664525u + 1013904223u;
        return static_cast<double>((seed_ >> 8) % static_cast<std::uint32_t>(range));
    }

  private:
    std::uint32_t seed_ = 12345;
};

}  // namespace kalbex
