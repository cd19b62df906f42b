/*
 * Joins the session's tool, counts and dimensions with the lens state into one line of text.
 */
#include "overlay/OverlayAccessibility.h"

#include <cstddef>

namespace kalbex {

std::string overlayAccessibilityValue(const MeasurementSession& session, const DisplayGeometry& display,
                                      const OverlayControllerQueries& controller, const ZoomSession& zoom) {
    const auto& selections = session.selections();
    std::size_t pinned = 0;
    std::string dimensions;
    for (std::size_t i = 0; i < selections.size(); ++i) {
        const Selection& s = selections[i];
        pinned += s.pinned ? 1 : 0;
        if (i > 0) {
            dimensions += ", ";
        }
        // No cross point is passed, so the spans are not tied to a particular position.
        dimensions += controller.dimensionText(display, s.rect, std::nullopt);
    }
    std::string text(rawValue(session.tool()));
    text += "; " + std::to_string(selections.size()) + " areas; ";
    text += std::to_string(session.guides().size()) + " guides; ";
    text += std::to_string(pinned) + " pinned; ";
    // Without selections this adds nothing and both separators remain, as in "0 pinned; ; zoom".
    text += dimensions;
    text += "; zoom " + std::to_string(zoom.factor()) + "x ";
    text += zoom.frozen ? "frozen" : "live";
    return text;
}

}  // namespace kalbex
