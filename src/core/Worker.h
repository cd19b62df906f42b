#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "core/MainQueue.h"

namespace kalbex {

// Background threads owned by one object. A job runs on one of them and answers what is to run on
// the main thread afterwards (nothing when empty); the worker posts that to the main queue.
//
// Destruction stops the jobs' tokens, drops the jobs not yet started and joins the threads. From the
// moment it begins nothing more is posted, so the main queue only has to outlive the worker, not its
// jobs. A job that ignores its token delays the destruction until it returns.
class Worker {
  public:
    using Job = std::function<std::function<void()>(std::stop_token)>;

    explicit Worker(MainQueue& mainQueue, std::size_t threads = 1);
    ~Worker();

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Queues the job. Its token fires when `token` does and when the worker is being destroyed;
    // a job whose token fired before it started still runs and decides what that means.
    void run(Job job, std::stop_token token = {});

  private:
    struct Queued {
        Job job;
        std::stop_token token;
    };

    void loop();
    void post(std::function<void()> continuation);

    MainQueue& mainQueue_;
    std::stop_source shutdown_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Queued> jobs_;  // guarded by mutex_
    bool stopping_ = false;    // guarded by mutex_, which is held while posting
    // Last, so the threads are joined before the queue and the locks go away.
    std::vector<std::thread> threads_;
};

}  // namespace kalbex
