#pragma once

#include <functional>

#include "overlay/qt/PanelHost.h"
#include "panels/qt/FloatingPanel.h"

namespace kalbex {

// The panels as windows of their own: each window is its own surface and repaints itself.
class QtPanelHost final : public PanelHost {
  public:
    // Without `compositing` translucent windows are taken to blend.
    explicit QtPanelHost(std::function<bool()> compositing) : compositing_(std::move(compositing)) {}

    bool compositing() const override { return !compositing_ || compositing_(); }
    PanelSurface& surfaceFor(FloatingPanel& panel) override { return panel; }
    bool shown(const FloatingPanel& panel) const override { return !panel.isHidden(); }
    void changed(FloatingPanel&) override {}
    void release(FloatingPanel&) override {}

  private:
    std::function<bool()> compositing_;
};

}  // namespace kalbex
