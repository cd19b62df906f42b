#pragma once

#include <string>

#include "core/MeasuredValue.h"
#include "overlay/OverlayQueries.h"

namespace kalbex::fakes {

// Writes rectangles as "W×H" in points (or "W×H@x,y" with a cross point), so tests can tell which
// rectangle a label was asked for.
class FakeOverlayQueries : public OverlayControllerQueries {
  public:
    bool hovered = false;

    std::string dimensionText(const DisplayGeometry&, const Rect& rect,
                              std::optional<Point> crossPoint) const override {
        std::string text = formatMeasurement(rect.width) + "×" + formatMeasurement(rect.height);
        if (crossPoint) {
            text += "@" + formatMeasurement(crossPoint->x) + "," + formatMeasurement(crossPoint->y);
        }
        return text;
    }
    bool paletteHovered() const override { return hovered; }
};

}  // namespace kalbex::fakes
