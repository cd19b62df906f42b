#pragma once

// Services whose Linux implementations arrive with later changes. Each does the least that keeps a
// pass correct without it.

#include "platform/Services.h"

namespace kalbex {

// Linux has no alignment haptic.
class SilentAlignmentFeedback : public AlignmentFeedbackProviding {
  public:
    void performAlignment() override {}
};

}  // namespace kalbex
