#pragma once

// Helpers for tests of code that runs real threads: a main queue the test thread drains, a flag
// one thread waits on, and a wait for a stop token. Every wait is bounded, so a broken worker fails
// its test instead of hanging it.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>

#include "core/MainQueue.h"

namespace kalbex::testing_threads {

using namespace std::chrono_literals;

// A main queue that worker threads post to and the test thread drains, blocking until work arrives.
class BlockingQueue final : public MainQueue {
  public:
    void post(std::function<void()> work) override {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(work));
        }
        arrived_.notify_all();
    }

    void runNext() {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            arrived_.wait(lock, [this] { return !items_.empty(); });
            work = std::move(items_.front());
            items_.pop_front();
        }
        work();
    }

    std::size_t pending() {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> items_;
};

// Lets one thread wait until another has reached a given point.
class Flag {
  public:
    void set() {
        {
            std::lock_guard lock(mutex_);
            set_ = true;
        }
        cv_.notify_all();
    }
    // False when the flag was not set within the time (a broken worker fails instead of hanging).
    bool wait(std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, limit, [this] { return set_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool set_ = false;
};

// Blocks the calling thread until the token fires (true) or the time is up (false); no polling.
inline bool waitForStop(std::stop_token token, std::chrono::milliseconds limit = 10s) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, token, limit, [] { return false; });
    return token.stop_requested();
}

}  // namespace kalbex::testing_threads
