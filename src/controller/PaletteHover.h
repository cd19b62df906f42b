#pragma once

#include <memory>

#include "controller/PointerMeasurement.h"
#include "controller/Presenting.h"
#include "core/Signal.h"
#include "platform/Services.h"
#include "session/MeasurementSession.h"

namespace kalbex {

// The pointer over the tool palette and what shows of it: measuring pauses while the pointer is over
// the palette, the space bar hides the palette while held, and the system pointer is hidden over the
// overlays while a measuring tool is chosen. Main thread only.
class PaletteHover {
  public:
    struct Parts {
        std::shared_ptr<MeasurementSession> session;
        std::shared_ptr<OverlayPresenting> presentation;
        std::shared_ptr<DesktopEnvironment> desktop;
        PointerMeasurement& pointer;
    };
    struct Signals {
        const Signal<>& hoveredChanged;
        const Signal<>& cursorHiddenChanged;
    };

    PaletteHover(Parts parts, Signals signals) : parts_(std::move(parts)), signals_(signals) {}

    bool hovered() const { return hovered_; }
    bool cursorHidden() const { return cursorHidden_; }

    // Leaving the palette measures where the pointer is at once; entering it drops the hover.
    void setHovered(bool hovered);
    // Outside a pass the space bar changes nothing.
    void setSpaceHeld(bool held);
    void updateCursorVisibility();
    // The end of a pass: the palette is gone and the system pointer shows again.
    void forgetHover();
    void showCursor();

  private:
    void setCursorHidden(bool hidden);

    Parts parts_;
    Signals signals_;
    bool hovered_ = false;
    bool cursorHidden_ = false;
};

}  // namespace kalbex
