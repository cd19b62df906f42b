#pragma once

#include <chrono>

namespace kalbex {

// A clock that never goes backwards; injected so that deadlines can be tested without waiting.
class MonotonicClock {
  public:
    virtual ~MonotonicClock() = default;
    virtual std::chrono::steady_clock::time_point now() const = 0;
};

class SteadyClock final : public MonotonicClock {
  public:
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace kalbex
