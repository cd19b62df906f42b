#pragma once

#include <optional>
#include <string>

#include "core/DisplayGeometry.h"
#include "core/Geometry.h"

namespace kalbex {

// What an overlay asks the controller while it draws or describes itself. The view adapts the
// controller to this, so the overlay logic does not depend on the controller's class.
class OverlayControllerQueries {
  public:
    virtual ~OverlayControllerQueries() = default;
    // Width and height of rect (global points) with their units; with a cross point the spans run
    // through it.
    virtual std::string dimensionText(const DisplayGeometry& display, const Rect& rect,
                                      std::optional<Point> crossPoint) const = 0;
    // The pointer is over the tool palette or the tolerance panel.
    virtual bool paletteHovered() const = 0;
};

}  // namespace kalbex
