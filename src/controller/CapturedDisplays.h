#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/DisplayGeometry.h"
#include "core/Geometry.h"
#include "core/PixelBuffer.h"
#include "core/Signal.h"
#include "platform/Services.h"

namespace kalbex {

// The images of the current pass, one per display, and which display lies under a point. Main
// thread only.
class CapturedDisplays {
  public:
    CapturedDisplays(std::shared_ptr<DisplayDiscovering> displays, const Signal<>& changed)
        : displays_(std::move(displays)), changed_(changed) {}

    const std::map<std::uint32_t, CapturedDisplay>& all() const { return captures_; }
    // Tells `changed` unless the new captures are the same as the old.
    void set(std::map<std::uint32_t, CapturedDisplay> captures);
    // One display's capture, added or replaced.
    void replace(const CapturedDisplay& captured);

    const CapturedDisplay* find(std::uint32_t displayID) const;
    std::optional<PixelBuffer> image(std::uint32_t displayID) const;
    // A captured display first, with the geometry it was captured at; else one the desktop has now.
    std::optional<DisplayGeometry> displayAt(Point point) const;
    // The desktop's displays, those captured with the geometry of their capture.
    std::vector<DisplayGeometry> overlayDisplays() const;

  private:
    std::shared_ptr<DisplayDiscovering> displays_;
    const Signal<>& changed_;
    std::map<std::uint32_t, CapturedDisplay> captures_;
};

}  // namespace kalbex
