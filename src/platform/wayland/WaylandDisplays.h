#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/Signal.h"
#include "platform/Services.h"
#include "platform/qt/CoalescedChange.h"
#include "platform/wayland/WaylandConnection.h"

namespace kalbex {

// The displays are the compositor's outputs. A display's id is its output's registry name, the same
// while the output exists. Frames are global points converted from the compositor's logical layout:
// the primary display (the output at the layout's origin, else the top-left-most one) has its
// lower-left corner at (0, 0), y up. Pixel sizes are the outputs' modes, so a display's scale is
// its mode over its logical size: 2 for a whole scale of 2, 1.5 for a fractional one.
class WaylandDisplays : public DisplayDiscovering {
  public:
    explicit WaylandDisplays(WaylandConnection& connection);
    ~WaylandDisplays() override;

    std::vector<DisplayGeometry> displays() const override;
    void onConfigurationChanged(std::function<void()> changed) override;

    // The displays of these outputs, primary first, then left to right and top to bottom.
    static std::vector<DisplayGeometry> displaysOf(const std::vector<WaylandOutputInfo>& outputs);

    // The output a display shows, absent when it is gone.
    std::optional<WaylandOutputInfo> output(std::uint32_t displayId) const;

  private:
    WaylandConnection& connection_;
    Signal<>::Connection subscription_ = 0;
    CoalescedChange change_;
};

}  // namespace kalbex
