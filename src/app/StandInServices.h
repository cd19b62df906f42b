#pragma once

// Services whose Linux implementations arrive with later changes. Each does the least that keeps a
// pass correct without it.

#include "controller/ImageOverlayControlling.h"
#include "platform/Services.h"

namespace kalbex {

// Reference images come with the image-overlay work: until then there are none to edit or delete,
// and pasting adds nothing.
class NoImageOverlays : public ImageOverlayControlling {
  public:
    void setEditing(bool) override {}
    void deleteSelected() override {}
    void pasteImage() override {}
};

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
