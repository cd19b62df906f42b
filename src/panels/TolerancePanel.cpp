/*
 * Puts the panel's window up, reveals its content one main-loop turn later and hides it after a
 * delay that hovering suspends. The window is driven through the surface, while the presentation
 * carries the shown-or-hidden intent: each change is set there first and then announced with
 * advance(). A generation counter shared by show() and hide() lets the later call void a reveal
 * still waiting in the scheduler.
 */
#include "panels/TolerancePanel.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kalbex {

namespace TolerancePanelLayout {

Rect frame(const Rect& visibleFrame) {
    return {visibleFrame.midX() - width / 2, visibleFrame.minY() + bottomGap, width, height};
}

// A tolerance of 0.3 gives 0.3 / 0.6 = 0.5; negatives give 0 and values above 0.6 give 1. NaN has
// to be caught first because clamp would pass it through, and infinity gives an empty bar, not a
// full one.
double barFraction(double tolerance) {
    if (!std::isfinite(tolerance)) {
        return 0;
    }
    return std::clamp(tolerance / toleranceRange, 0.0, 1.0);
}

}  // namespace TolerancePanelLayout

TolerancePanel::TolerancePanel(PanelSurface& surface, PresentationScheduling& scheduler,
                               std::function<void(bool)> hoverChanged, std::function<void()> didLeave)
    : surface_(surface),
      scheduler_(scheduler),
      hoverChanged_(std::move(hoverChanged)),
      didLeave_(std::move(didLeave)) {}

void TolerancePanel::show(const Rect& visibleFrame) {
    surface_.place(TolerancePanelLayout::frame(visibleFrame));
    if (!presentation_.visible()) {
        const int g = ++generation_;
        surface_.setAcceptsMouse(true);
        surface_.orderFront();
        std::weak_ptr<int> alive = alive_;
        scheduler_.schedule(std::chrono::duration<double>(0), [this, alive, g] {
            // The weak pointer is tested first: once the panel is destroyed, `this` dangles and
            // generation_ can't be read.
            if (alive.expired() || generation_ != g) {
                return;
            }
            presentation_.setVisible(true);
            presentation_.advance();
        });
    }
    if (!hovered_) {
        restartAutomaticHide();
    }
}

void TolerancePanel::restartAutomaticHide() {
    if (hideTask_) {
        hideTask_->cancel();
    }
    std::weak_ptr<int> alive = alive_;
    hideTask_ =
        scheduler_.schedule(std::chrono::duration<double>(TolerancePanelLayout::hideDelay), [this, alive] {
            if (!alive.expired() && !hovered_) {
                hide();
            }
        });
}

void TolerancePanel::hide() {
    if (hideTask_) {
        std::exchange(hideTask_, nullptr)->cancel();
    }
    ++generation_;
    // Has to come before hovered_ is cleared, since that flag tells a hide under the pointer from
    // any other.
    if (hovered_ && didLeave_) {
        didLeave_();
    }
    hovered_ = false;
    surface_.setAcceptsMouse(false);
    presentation_.setVisible(false);
    presentation_.advance();
}

void TolerancePanel::hover(bool hovered) {
    if (!hovered && !hovered_) {
        return;  // a leave after the panel hid under the pointer: that was handled by the hide
    }
    hovered_ = hovered;
    if (hoverChanged_) {
        hoverChanged_(hovered);
    }
    if (!hovered) {
        restartAutomaticHide();
    } else if (hideTask_) {
        hideTask_->cancel();
    }
}

void TolerancePanel::didHide() {
    // hide() turns mouse input off and a following show() turns it on again, so the flag tells
    // which request came last.
    if (!surface_.acceptsMouse()) {
        surface_.orderOut();
    }
}

}  // namespace kalbex
