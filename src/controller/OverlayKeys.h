#pragma once

#include <cstdint>
#include <memory>

#include "controller/Commands.h"
#include "controller/PaletteHover.h"
#include "controller/PointerMeasurement.h"
#include "controller/Presenting.h"
#include "controller/ZoomLensControl.h"
#include "core/DisplayGeometry.h"
#include "platform/Services.h"
#include "preferences/Preferences.h"
#include "session/KeyDecoder.h"
#include "session/MeasurementSession.h"

namespace kalbex {

// The keys of an overlay: the precision controls (tolerance and zoom steps, arrows, Space, Escape,
// Return, the image keys) and, for any other key, the shortcut bindings. Main thread only.
class OverlayKeys {
  public:
    struct Parts {
        std::shared_ptr<MeasurementSession> session;
        std::shared_ptr<Preferences> preferences;
        std::shared_ptr<ImageOverlayControlling> imageOverlay;
        std::shared_ptr<OverlayPresenting> presentation;
        Commands& commands;
        PointerMeasurement& pointer;
        PaletteHover& palette;
        ZoomLensControl& zoom;
    };

    explicit OverlayKeys(Parts parts) : parts_(std::move(parts)) {}

    // A key that is no precision control (or an Escape or Return with nothing to act on) goes to the
    // shortcut bindings.
    void pressed(const KeyCommand& command, std::uint16_t keyCode, std::uint32_t modifierFlags,
                 const DisplayGeometry& display);
    // Only the release of Space matters.
    void released(std::uint16_t keyCode);

  private:
    void arrowStep(int dx, int dy, const DisplayGeometry& display);
    void matchShortcut(std::uint16_t keyCode, std::uint32_t modifierFlags);

    Parts parts_;
};

}  // namespace kalbex
