#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>

#include "core/ThreadAffinity.h"
#include "core/Worker.h"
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

    void run(std::function<DetectionResult(std::stop_token)> work, std::stop_token token,
             std::function<void(DetectionResult)> completion) override;

  private:
    ThreadAffinity mainThread_;
    Worker worker_;
};

}  // namespace kalbex
