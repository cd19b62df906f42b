#pragma once

#include "designtool/FigmaContext.h"

namespace kalbex {

// Reading another program's accessibility tree is possible on Linux when the session's accessibility
// bus is enabled (org.a11y.Status IsEnabled): applications only put their trees on it then. Asking
// to be trusted sets IsEnabled, which applications follow as they notice it; the pass that asked
// still measures screen pixels. Main thread.
class AccessibilityBusTrust final : public AccessibilityTrust {
  public:
    bool isProcessTrusted(bool prompt) override;
};

}  // namespace kalbex
