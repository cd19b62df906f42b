#pragma once

// Services whose Linux implementations arrive with later changes. Each does the least that keeps a
// pass correct without it.

#include "platform/Services.h"

namespace kalbex {

// Live capture comes later: a pass measures the still capture taken when it began.
class StillCaptureOnly : public LiveScreenCapturing {
  public:
    void start(std::vector<DisplayGeometry>, std::function<void(CapturedDisplay)>,
               std::function<void(Failure)>,
               std::function<void(std::optional<Failure>)> completion) override {
        completion(std::nullopt);
    }
    void stop() override {}
};

// Linux has no alignment haptic.
class SilentAlignmentFeedback : public AlignmentFeedbackProviding {
  public:
    void performAlignment() override {}
};

}  // namespace kalbex
