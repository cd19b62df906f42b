#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/DisplayGeometry.h"
#include "core/Geometry.h"

namespace kalbex {

// Where one screen sits: its geometry in Qt's logical coordinates and its device pixel ratio. Its
// physical top-left on the X screen is the logical top-left (Qt keeps it in place when scaling).
struct ScreenPlacement {
    QRect geometry;
    double devicePixelRatio = 1;
};

// The one converter between Qt's coordinates (origin top-left of the X screen, y down, logical
// units), the global points of the logic (origin lower-left of the primary screen, y up) and the
// physical pixels of the X screen. Everything else goes through it.
class QtCoordinates {
  public:
    // screens[0] is the primary screen.
    explicit QtCoordinates(std::vector<ScreenPlacement> screens);

    // The screens Qt knows right now, primary first.
    static QtCoordinates current();
    static std::vector<ScreenPlacement> currentScreens();

    const std::vector<ScreenPlacement>& screens() const { return screens_; }

    Point toGlobal(QPointF qt) const;
    QPointF toQt(Point global) const;
    Rect toGlobal(const QRectF& qt) const;
    QRectF toQt(const Rect& global) const;

    // The display a screen describes: frame converted, pixel size = logical size x ratio, truncated.
    DisplayGeometry display(const ScreenPlacement& screen, std::uint32_t id) const;

    // The physical X pixel under a global point, on the screen containing it (the primary screen's
    // scale when none does), rounded to the nearest pixel.
    QPoint toPhysical(Point global) const;
    // The global point of a physical X pixel, on the screen whose physical area contains it.
    Point fromPhysical(QPoint physical) const;

  private:
    const ScreenPlacement* screenAtLogical(QPointF qt) const;
    const ScreenPlacement* screenAtPhysical(QPoint physical) const;

    std::vector<ScreenPlacement> screens_;
    QRectF primary_;
};

}  // namespace kalbex
