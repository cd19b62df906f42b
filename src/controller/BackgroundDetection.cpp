#include "controller/BackgroundDetection.h"

#include <utility>

namespace kalbex {

BackgroundDetection::BackgroundDetection(MainQueue& mainQueue, std::size_t workers)
    : worker_(mainQueue, workers) {}

void BackgroundDetection::run(std::function<DetectionResult(std::stop_token)> work, std::stop_token token,
                              std::function<void(DetectionResult)> completion) {
    mainThread_.check("BackgroundDetection::run");
    worker_.run(
        [work = std::move(work),
         completion = std::move(completion)](std::stop_token stop) mutable -> std::function<void()> {
            // Work cancelled before it started still completes, with nothing found: the caller sees
            // its own cancellation and discards the result anyway.
            DetectionResult result;
            if (!stop.stop_requested()) {
                result = work(stop);
            }
            return [completion = std::move(completion), result] { completion(result); };
        },
        std::move(token));
}

}  // namespace kalbex
