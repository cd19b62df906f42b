#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "controller/OverlayViewPorts.h"
#include "controller/PointerMeasurement.h"
#include "controller/Presenting.h"
#include "controller/ZoomLensControl.h"
#include "core/DisplayGeometry.h"
#include "core/Geometry.h"
#include "core/Uuid.h"
#include "session/MeasurementSession.h"

namespace kalbex {

// Pointer events of the overlays, from a display, a point snapped to its pixel grid and the modifier
// flags to the session's gestures, the pointer's measuring and the zoom lens. Keeps, per display,
// what a secondary press leaves for its drag or release. Owned by the controller, main thread only.
class OverlayInput {
  public:
    struct Parts {
        std::shared_ptr<MeasurementSession> session;
        std::shared_ptr<OverlayPresenting> presentation;
        PointerMeasurement& pointer;
        ZoomLensControl& zoom;
    };

    explicit OverlayInput(Parts parts) : parts_(std::move(parts)) {}

    OverlayPointerReply moved(const DisplayGeometry& display, Point p, std::uint32_t flags);
    OverlayPointerReply pressed(const DisplayGeometry& display, Point p, std::uint32_t flags,
                                PointerButton button);
    void dragged(const DisplayGeometry& display, Point p, std::uint32_t flags, PointerButton button);
    OverlayPointerReply released(const DisplayGeometry& display, std::uint32_t flags, PointerButton button);

    // New overlays start without a pending secondary press or menu targets.
    void reset() { displays_.clear(); }

  private:
    struct DisplayState {
        // A secondary press on a selection or guide: a drag from it draws an area, a release opens
        // the menu.
        std::optional<Point> pendingRightPoint;
        ContextTargets context;
    };

    OverlayPointerReply press(const DisplayGeometry& display, Point p, bool ctrl, bool super);
    OverlayPointerReply secondaryPress(const DisplayGeometry& display, Point p, bool super);
    void drag(const DisplayGeometry& display, Point p, bool ctrl, bool shift);
    void release(const DisplayGeometry& display, bool ctrl);
    OverlayPointerReply openMenu(const ContextTargets& targets, bool takeKeyboard);

    Parts parts_;
    std::map<std::uint32_t, DisplayState> displays_;
};

}  // namespace kalbex
