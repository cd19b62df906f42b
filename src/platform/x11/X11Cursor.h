#pragma once

#include "platform/Services.h"

namespace kalbex {

// Moves the X pointer with an absolute warp to the physical pixel of a global point, so that a step
// of one backing pixel is one physical pixel on every screen scale.
class X11Cursor : public CursorMoving {
  public:
    void moveTo(Point point) override;
};

}  // namespace kalbex
