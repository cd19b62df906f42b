/*
 * Turns each new generation of a presentation into an animation of the surface's content. The
 * intent is read when the generation changes and carried into the animation, and the completion
 * compares generations to find out whether it is still the latest. Only the latest hide reports
 * back through didHide_.
 */
#include "panels/ToolPalettePresentation.h"

#include <utility>

namespace kalbex {

PresentedToolPalette::PresentedToolPalette(ToolPalettePresentation& presentation, PanelSurface& surface,
                                           PresentationAnimating& animator,
                                           std::function<bool()> reduceMotion, std::function<void()> didHide)
    : presentation_(presentation),
      surface_(surface),
      animator_(animator),
      reduceMotion_(std::move(reduceMotion)),
      didHide_(std::move(didHide)) {
    // The content starts hidden; only later changes of intent animate.
    surface_.setRevealed(false);
    connection_ = presentation_.generationChanged.connect([this] { follow(); });
}

// The connected lambda holds `this`, so it must be gone before the object is; completions still in
// flight are stopped by alive_ instead.
PresentedToolPalette::~PresentedToolPalette() {
    presentation_.generationChanged.disconnect(connection_);
}

PresentationAnimation PresentedToolPalette::animation(bool reduceMotion) {
    return reduceMotion ? PresentationAnimation::easeOut(0.1)
                        : PresentationAnimation::timingCurve(0.32, 0.72, 0, 1, 0.32);
}

void PresentedToolPalette::follow() {
    const int g = presentation_.generation();
    const bool visible = presentation_.visible();
    std::weak_ptr<int> alive = alive_;
    animator_.animate(
        animation(reduceMotion_ && reduceMotion_()), [this, visible] { surface_.setRevealed(visible); },
        [this, alive, g] {
            if (alive.expired()) {
                return;
            }
            // If a hide at generation 4 is followed by a show at 5, the hide's completion finds 5
            // and leaves the window up.
            if (presentation_.generation() == g && !presentation_.visible() && didHide_) {
                didHide_();
            }
        });
}

}  // namespace kalbex
