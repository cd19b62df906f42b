#pragma once

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace kalbex {

// Remembers the thread that created its owner (the main thread) and stops the program when an entry
// point is called from any other: touching main-thread state elsewhere is a programming error.
class ThreadAffinity {
  public:
    void check(const char* where) const {
        if (std::this_thread::get_id() != owner_) {
            std::fprintf(stderr, "kalbex: %s called off the main thread\n", where);
            std::abort();
        }
    }

  private:
    std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace kalbex
