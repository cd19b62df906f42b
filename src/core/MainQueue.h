#pragma once

#include <functional>

namespace kalbex {

// Posts work to the next turn of the main loop. Callable from any thread: background work hands its
// results back through it.
class MainQueue {
  public:
    virtual ~MainQueue() = default;
    virtual void post(std::function<void()> work) = 0;
};

}  // namespace kalbex
