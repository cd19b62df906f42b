#pragma once

#include "platform/Services.h"
#include "platform/wayland/WaylandOwned.h"

namespace kalbex {

class WaylandConnection;

// Moves the pointer through a virtual pointer of the seat, where the compositor offers one; without
// it the pointer stays and the arrow keys move only the measuring point.
class WaylandPointerWarp : public CursorMoving {
  public:
    explicit WaylandPointerWarp(WaylandConnection& connection);
    ~WaylandPointerWarp() override;
    WaylandPointerWarp(const WaylandPointerWarp&) = delete;
    WaylandPointerWarp& operator=(const WaylandPointerWarp&) = delete;

    bool available() const { return pointer_ != nullptr; }
    void moveTo(Point point) override;

  private:
    WaylandConnection& connection_;
    wayland::Owned<zwlr_virtual_pointer_v1> pointer_;
};

}  // namespace kalbex
