#pragma once

#include <string>
#include <thread>

#include "core/Diagnostics.h"

namespace kalbex {

// Remembers the thread that created its owner (the main thread) and stops the program when an entry
// point is called from any other: touching main-thread state elsewhere is a programming error.
class ThreadAffinity {
  public:
    void check(const char* where) const {
        if (std::this_thread::get_id() != owner_) {
            diagnoseAndAbort(std::string(where) + " called off the main thread");
        }
    }

  private:
    std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace kalbex
