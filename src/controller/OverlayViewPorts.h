#pragma once

// What an overlay's view asks of the controller, in narrow ports: the controller implements them
// all, a view holds them weakly and does nothing once they are gone.

#include <cstdint>
#include <optional>
#include <string>

#include "controller/ZoomLensShowing.h"
#include "core/DisplayGeometry.h"
#include "core/Geometry.h"
#include "core/PixelBuffer.h"
#include "core/Uuid.h"
#include "preferences/KeyBinding.h"
#include "preferences/PreferenceValues.h"
#include "session/KeyDecoder.h"
#include "session/MeasurementSession.h"
#include "session/ZoomSession.h"

namespace kalbex {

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

// What an overlay draws and tells assistive technology, read only.
class OverlayScene {
  public:
    virtual ~OverlayScene() = default;
    virtual const MeasurementSession& session() const = 0;
    virtual const PreferenceValues& preferenceValues() const = 0;
    virtual const ZoomSession& zoom() const = 0;
    // The pass's capture of a display, if it has one.
    virtual std::optional<PixelBuffer> capturedImage(std::uint32_t displayID) const = 0;
    // Width and height of `rect` with their units; with a cross point the spans run through it.
    virtual std::string dimensionText(const DisplayGeometry& display, const Rect& rect,
                                      std::optional<Point> crossPoint) const = 0;
    virtual bool paletteHovered() const = 0;
};

// The zoom lens of one overlay, told after each drawing what to show.
class ZoomLensSource {
  public:
    virtual ~ZoomLensSource() = default;
    virtual void updateZoomLens(const DisplayGeometry& display, ZoomLensShowing& lens) = 0;
};

// Pointer events of the overlay over `display`, at a point snapped to its pixel grid, with the
// event's modifier flags. The reply says what the overlay's view does itself.
class OverlayPointerInput {
  public:
    virtual ~OverlayPointerInput() = default;
    virtual OverlayPointerReply overlayPointerMoved(const DisplayGeometry& display, Point point,
                                                    std::uint32_t modifierFlags) = 0;
    virtual OverlayPointerReply overlayPressed(const DisplayGeometry& display, Point point,
                                               std::uint32_t modifierFlags, PointerButton button) = 0;
    virtual void overlayDragged(const DisplayGeometry& display, Point point, std::uint32_t modifierFlags,
                                PointerButton button) = 0;
    virtual OverlayPointerReply overlayReleased(const DisplayGeometry& display, std::uint32_t modifierFlags,
                                                PointerButton button) = 0;
};

// Keys of the overlay over `display`, decoded for the tool of the moment.
class OverlayKeyInput {
  public:
    virtual ~OverlayKeyInput() = default;
    virtual void handleKey(const KeyCommand& command, std::uint16_t keyCode, std::uint32_t modifierFlags,
                           const DisplayGeometry& display) = 0;
    virtual void keyReleased(std::uint16_t keyCode) = 0;
};

// The context menu's items.
class ContextMenuActions {
  public:
    virtual ~ContextMenuActions() = default;
    virtual void copySelection(const Uuid& id) = 0;
    virtual void togglePin(const Uuid& id) = 0;
    virtual void deleteSelection(const Uuid& id) = 0;
    virtual void deleteGuide(const Uuid& id) = 0;
    virtual void perform(Action action) = 0;
    virtual void deactivate() = 0;
    virtual void openSettings() = 0;
};

// Everything one overlay's view needs.
class OverlayViewPort : public OverlayScene,
                        public ZoomLensSource,
                        public OverlayPointerInput,
                        public OverlayKeyInput,
                        public ContextMenuActions {};

}  // namespace kalbex
