#pragma once

#include "core/DisplayGeometry.h"
#include "core/PixelBuffer.h"
#include "session/ZoomSession.h"

namespace kalbex {

// The zoom lens of one overlay, as the controller drives it.
class ZoomLensShowing {
  public:
    virtual ~ZoomLensShowing() = default;
    // Shows the lens for `display`, magnifying `image` around the session's anchor.
    virtual void update(const ZoomSession& session, const DisplayGeometry& display,
                        const PixelBuffer& image) = 0;
    // Hides the lens and forgets what it showed.
    virtual void hide() = 0;
};

}  // namespace kalbex
