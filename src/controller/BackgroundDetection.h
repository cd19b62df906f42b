#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "core/ThreadAffinity.h"
#include "platform/Services.h"

namespace kalbex {

// Runs detection work on a few worker threads of its own and hands each result back through the
// main queue. The work sees a stop token that fires when the caller's token does, and also when this
// object is destroyed, so destruction never waits for a long scan to finish on its own.
//
// The main queue must outlive this object. Results of work still running at destruction are
// dropped: their completions are never posted.
class BackgroundDetection final : public DetectionRunning {
  public:
    explicit BackgroundDetection(MainQueue& mainQueue, std::size_t workers = 2);
    ~BackgroundDetection() override;

    BackgroundDetection(const BackgroundDetection&) = delete;
    BackgroundDetection& operator=(const BackgroundDetection&) = delete;

    void run(std::function<DetectionResult(std::stop_token)> work, std::stop_token token,
             std::function<void(DetectionResult)> completion) override;

  private:
    struct Job {
        std::function<DetectionResult(std::stop_token)> work;
        std::stop_token token;
        std::function<void(DetectionResult)> completion;
    };

    void workerLoop(std::stop_token shutdown);

    ThreadAffinity mainThread_;
    MainQueue& mainQueue_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;  // guarded by mutex_
    // Last, so the workers are stopped and joined before the queue and its lock go away.
    std::vector<std::jthread> workers_;
};

}  // namespace kalbex
