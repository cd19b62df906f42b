#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "core/DisplayGeometry.h"
#include "core/Geometry.h"
#include "core/Uuid.h"

namespace kalbex {

class AppController;
class OverlayPresenting;

enum class PointerButton { primary, secondary };

// What an overlay's context menu acts on; both absent over empty space.
struct ContextTargets {
    std::optional<Uuid> selection;
    std::optional<Uuid> guide;

    friend bool operator==(const ContextTargets&, const ContextTargets&) = default;
};

// What the overlay's view does itself after a pointer event; the rest the controller has done.
struct OverlayPointerReply {
    // Its window takes the keyboard.
    bool takeKeyboard = false;
    // It redraws itself. Only itself: a pointer move must not cost a pass over every overlay.
    bool redraw = false;
    // It opens its context menu over these targets (every overlay was redrawn already).
    std::optional<ContextTargets> menu;

    friend bool operator==(const OverlayPointerReply&, const OverlayPointerReply&) = default;
};

// Pointer events of the overlays, from a display, a point snapped to its pixel grid and the modifier
// flags to the session's gestures and the controller. Keeps, per display, what a secondary press
// leaves for its drag or release. Owned by the controller, main thread only.
class OverlayInput {
  public:
    OverlayInput(AppController& controller, std::shared_ptr<OverlayPresenting> presentation)
        : c_(controller), presentation_(std::move(presentation)) {}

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

    AppController& c_;
    std::shared_ptr<OverlayPresenting> presentation_;
    std::map<std::uint32_t, DisplayState> displays_;
};

}  // namespace kalbex
