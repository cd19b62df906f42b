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

// Reading the design tool needs the AT-SPI reader, which comes later: every pass measures screen
// pixels until then.
class ScreenPixelsContext : public FigmaContextProviding {
  public:
    void context(std::vector<CapturedDisplay>, std::stop_token,
                 std::function<void(FigmaContextResult)> completion) override {
        completion({std::nullopt, "Screen pixels"});
    }
};

}  // namespace kalbex
