#include "core/Worker.h"

#include <algorithm>
#include <utility>

namespace kalbex {

Worker::Worker(MainQueue& mainQueue, std::size_t threads) : mainQueue_(mainQueue) {
    threads = std::max<std::size_t>(threads, 1);
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { loop(); });
    }
}

Worker::~Worker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Wakes the idle threads and fires the token of every running job; the threads end after it.
    shutdown_.request_stop();
    for (auto& thread : threads_) {
        thread.join();
    }
}

void Worker::run(Job job, std::stop_token token) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(job), std::move(token)});
    }
    wake_.notify_one();
}

void Worker::loop() {
    const std::stop_token shutdown = shutdown_.get_token();
    for (;;) {
        Queued queued;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, shutdown, [this] { return !jobs_.empty(); });
            if (shutdown.stop_requested()) {
                return;  // jobs still queued are dropped
            }
            queued = std::move(jobs_.front());
            jobs_.pop_front();
        }
        std::function<void()> continuation;
        {
            // One token for the job that fires for either reason to stop.
            std::stop_source stop;
            std::stop_callback onCancel(queued.token, [&stop] { stop.request_stop(); });
            std::stop_callback onShutdown(shutdown, [&stop] { stop.request_stop(); });
            continuation = queued.job(stop.get_token());
        }
        // What the job holds (read memory, captured buffers) goes before its result is handed on.
        queued = {};
        if (continuation) {
            post(std::move(continuation));
        }
    }
}

void Worker::post(std::function<void()> continuation) {
    // Decided under the lock the destructor sets stopping_ under: nothing is posted once it ran.
    std::lock_guard lock(mutex_);
    if (!stopping_) {
        mainQueue_.post(std::move(continuation));
    }
}

}  // namespace kalbex
