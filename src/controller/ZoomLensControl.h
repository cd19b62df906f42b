#pragma once

#include <functional>
#include <memory>

#include "controller/CapturedDisplays.h"
#include "controller/Presenting.h"
#include "controller/ZoomLensShowing.h"
#include "core/DisplayGeometry.h"
#include "core/Geometry.h"
#include "session/MeasurementSession.h"
#include "session/ZoomSession.h"

namespace kalbex {

// The zoom lens during a pass: where it looks, its level, freezing it on what it shows, and which
// image each overlay's lens shows. Main thread only.
class ZoomLensControl {
  public:
    struct Parts {
        std::shared_ptr<MeasurementSession> session;
        std::shared_ptr<OverlayPresenting> presentation;
        const CapturedDisplays& captures;
        // A lens that follows the pointer hides while the pointer is over the palette.
        std::function<bool()> paletteHovered;
        // Measures again where the pointer is now: a lens let go follows it at once.
        std::function<void()> followPointer;
    };

    explicit ZoomLensControl(Parts parts) : parts_(std::move(parts)) {}

    ZoomSession& zoom() { return zoom_; }
    const ZoomSession& zoom() const { return zoom_; }
    ZoomImageStore& images() { return images_; }

    // Back to following the pointer with no image kept; the level stays.
    void reset() { resetZoom(zoom_, images_); }
    // With the zoom tool and a lens that is not frozen, the lens looks at the pointer.
    void pointerAt(const DisplayGeometry& display, Point cursor);
    // Freezes the lens on the image it shows, or lets it follow the pointer again.
    void toggleFreeze();
    void stepLevel(int levels);
    // Shows `lens` for `display` with the right image, or hides it.
    void update(const DisplayGeometry& display, ZoomLensShowing& lens);

  private:
    Parts parts_;
    ZoomSession zoom_;
    ZoomImageStore images_;
};

}  // namespace kalbex
