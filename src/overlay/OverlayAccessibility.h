#pragma once

#include <string>

#include "core/DisplayGeometry.h"
#include "overlay/OverlayQueries.h"
#include "session/MeasurementSession.h"
#include "session/ZoomSession.h"

namespace kalbex {

inline constexpr const char* overlayAccessibilityLabel = "Measurement canvas";
inline constexpr const char* overlayAccessibilityIdentifier = "measurement.canvas";

// What the overlay of `display` tells assistive technology about the measuring state: the tool,
// the counts over every display, each selection's dimensions and the lens.
std::string overlayAccessibilityValue(const MeasurementSession& session, const DisplayGeometry& display,
                                      const OverlayControllerQueries& controller, const ZoomSession& zoom);

}  // namespace kalbex
