#pragma once

// The tolerance panel just above the tool palette: shown by a tolerance step, gone 1.5 s after the
// last one unless the pointer rests on it. Main thread only.

#include <functional>
#include <memory>

#include "core/Geometry.h"
#include "panels/PanelSurface.h"
#include "panels/PresentationScheduling.h"
#include "panels/ToolPalettePresentation.h"

namespace kalbex {

namespace TolerancePanelLayout {

inline constexpr double width = 296;
inline constexpr double height = 68;
// 12 points above the 72-point palette, which sits 20 points above the bottom.
inline constexpr double bottomGap = 20 + 72 + 12;
inline constexpr double hideDelay = 1.5;  // seconds
// The bar reads the tolerance out of this.
inline constexpr double toleranceRange = 0.6;

Rect frame(const Rect& visibleFrame);
// The filled part of the bar, 0 to 1.
double barFraction(double tolerance);

}  // namespace TolerancePanelLayout

class TolerancePanel {
  public:
    // `hoverChanged` tells the controller whether the pointer is on the panel; `didLeave` runs when
    // the panel hides under the pointer.
    TolerancePanel(PanelSurface& surface, PresentationScheduling& scheduler,
                   std::function<void(bool)> hoverChanged, std::function<void()> didLeave);
    TolerancePanel(const TolerancePanel&) = delete;
    TolerancePanel& operator=(const TolerancePanel&) = delete;

    ToolPalettePresentation& presentation() { return presentation_; }
    bool hovered() const { return hovered_; }

    // Brings the panel up on the display whose usable area is `visibleFrame`; shown already, it only
    // postpones the automatic hide.
    void show(const Rect& visibleFrame);
    void hide();
    // The pointer entered (true) or left (false) the panel.
    void hover(bool hovered);
    // The end of a hide animation: the window goes unless a show came in meanwhile.
    void didHide();

  private:
    void restartAutomaticHide();

    PanelSurface& surface_;
    PresentationScheduling& scheduler_;
    std::function<void(bool)> hoverChanged_;
    std::function<void()> didLeave_;
    ToolPalettePresentation presentation_;
    std::shared_ptr<ScheduledOperation> hideTask_;
    int generation_ = 0;
    bool hovered_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kalbex
