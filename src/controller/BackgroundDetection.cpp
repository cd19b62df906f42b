#include "controller/BackgroundDetection.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace kalbex {

BackgroundDetection::BackgroundDetection(MainQueue& mainQueue, std::size_t workers) : mainQueue_(mainQueue) {
    workers = std::max<std::size_t>(workers, 1);
    workers_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        workers_.emplace_back([this](std::stop_token shutdown) { workerLoop(shutdown); });
    }
}

BackgroundDetection::~BackgroundDetection() {
    {
        // Under the lock a worker posts under: once set, no completion is posted any more.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    for (auto& worker : workers_) {
        worker.request_stop();
    }
    // The jthreads join as the vector is destroyed; waiting workers wake through their stop token.
}

void BackgroundDetection::run(std::function<DetectionResult(std::stop_token)> work, std::stop_token token,
                              std::function<void(DetectionResult)> completion) {
    mainThread_.check("BackgroundDetection::run");
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(work), std::move(token), std::move(completion)});
    }
    wake_.notify_one();
}

void BackgroundDetection::workerLoop(std::stop_token shutdown) {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, shutdown, [this] { return !jobs_.empty(); })) {
                return;  // shutting down
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }

        DetectionResult result;
        if (!job.token.stop_requested()) {
            // One token for the work that fires for either reason to stop.
            std::stop_source stop;
            std::stop_callback onCancel(job.token, [&stop] { stop.request_stop(); });
            std::stop_callback onShutdown(shutdown, [&stop] { stop.request_stop(); });
            result = job.work(stop.get_token());
        }
        // Work cancelled before it started still completes, with nothing found: the caller sees its
        // own cancellation and discards the result anyway.
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return;  // a result that finished while the runner was going away is dropped
        }
        mainQueue_.post([completion = std::move(job.completion), result]() mutable { completion(result); });
    }
}

}  // namespace kalbex
