#pragma once

#include <memory>

#include "platform/Services.h"
#include "platform/x11/X11PointerTracker.h"

namespace kalbex {

// Moves the X pointer with an absolute warp to the physical pixel of a global point, so that a step
// of one backing pixel is one physical pixel on every screen scale.
class X11Cursor : public CursorMoving {
  public:
    // The tracker, when given, learns of each warp so that its echo does not undo later steps.
    explicit X11Cursor(std::shared_ptr<X11PointerTracker> tracker = nullptr) : tracker_(std::move(tracker)) {}

    void moveTo(Point point) override;

  private:
    std::shared_ptr<X11PointerTracker> tracker_;
};

}  // namespace kalbex
