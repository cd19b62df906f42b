#pragma once

#include <cstdint>
#include <optional>

#include "core/DisplayGeometry.h"
#include "core/Geometry.h"
#include "core/PixelBuffer.h"

namespace kalbex {

// Where the zoom lens looks, how far it magnifies and whether it is frozen. Plain shared state
// without notification: whoever changes it asks the overlays to redraw.
class ZoomSession {
  public:
    static constexpr int minLevel = 0;
    static constexpr int maxLevel = 3;
    // Side of the lens region in points; the source square is this divided by the factor.
    static constexpr double lensSide = 240;

    bool frozen = false;
    // The screen under the lens is a still copy taken when the pass began (no live frames on this
    // desktop): its label then says so whether or not the user froze it. Kept across resets.
    bool stillFrames = false;
    // What the lens's label says: frozen by the user, or never live.
    bool showsStill() const { return frozen || stillFrames; }
    std::optional<Point> anchor;
    std::optional<std::uint32_t> displayID;

    // Magnification of a level: 2, 4, 8, 16 for 0 to 3 (levels outside are clamped first).
    static int factor(int level);
    int factor() const { return factor(level_); }

    int level() const { return level_; }
    // Kept within 0 to 3, so a zoom key at either end changes nothing.
    void setLevel(int level);

    // The square of global points the lens magnifies on `display`: absent unless the lens belongs to
    // that display and has an anchor.
    std::optional<Rect> sourceSquare(const DisplayGeometry& display) const;

    // Back to following the pointer; the level is a user choice and survives.
    void reset();

  private:
    int level_ = 1;
};

// The two captures the lens can show.
struct ZoomImageStore {
    std::optional<PixelBuffer> presented;  // last shown by a live lens
    std::optional<PixelBuffer> snapshot;   // kept while frozen

    void reset() {
        presented.reset();
        snapshot.reset();
    }
};

// The reset used by deactivation and by every tool command.
inline void resetZoom(ZoomSession& zoom, ZoomImageStore& images) {
    zoom.reset();
    images.reset();
}

}  // namespace kalbex
