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
