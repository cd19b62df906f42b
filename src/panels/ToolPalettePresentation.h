#pragma once

// The shown-or-hidden intent of a floating panel and the wrapper that animates its content to
// follow it. Main thread only.

#include <functional>
#include <memory>

#include "core/Signal.h"
#include "panels/PanelSurface.h"
#include "panels/PresentationScheduling.h"

namespace kalbex {

class ToolPalettePresentation {
  public:
    bool visible() const { return visible_; }
    // Counts changes of intent; the wrapper animates at each.
    int generation() const { return generation_; }

    void setVisible(bool visible) {
        if (visible != visible_) {
            visible_ = visible;
            visibleChanged.emit();
        }
    }
    void advance() {
        ++generation_;
        generationChanged.emit();
    }

    Signal<> visibleChanged;
    Signal<> generationChanged;

  private:
    bool visible_ = false;
    int generation_ = 0;
};

// Follows a presentation: at each new generation the content is revealed or hidden inside an
// animation (a 0.32 s spring-like curve, or a 0.1 s ease-out fade with reduced motion), and once a
// hide has finished with no newer intent, `didHide` runs.
class PresentedToolPalette {
  public:
    PresentedToolPalette(ToolPalettePresentation& presentation, PanelSurface& surface,
                         PresentationAnimating& animator, std::function<bool()> reduceMotion,
                         std::function<void()> didHide);
    ~PresentedToolPalette();
    PresentedToolPalette(const PresentedToolPalette&) = delete;
    PresentedToolPalette& operator=(const PresentedToolPalette&) = delete;

    static PresentationAnimation animation(bool reduceMotion);

    // Pointer events reach the content only while the intent is to show it.
    bool hitTestable() const { return presentation_.visible(); }

  private:
    void follow();

    ToolPalettePresentation& presentation_;
    PanelSurface& surface_;
    PresentationAnimating& animator_;
    std::function<bool()> reduceMotion_;
    std::function<void()> didHide_;
    Signal<>::Connection connection_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kalbex
