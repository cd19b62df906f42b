#pragma once

// What a floating panel's logic asks of its window. Main thread only.

#include "core/Geometry.h"

namespace kalbex {

class PanelSurface {
  public:
    virtual ~PanelSurface() = default;
    // Moves and sizes the window to `frame`, global points.
    virtual void place(const Rect& frame) = 0;
    virtual void setAcceptsMouse(bool accepts) = 0;
    virtual bool acceptsMouse() const = 0;
    // Brings the window up above everything (the overlays too) without taking the focus, laid out
    // and drawn at once.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    // Shows or hides the content: called inside an animation, the change is animated.
    virtual void setRevealed(bool revealed) = 0;
};

}  // namespace kalbex
