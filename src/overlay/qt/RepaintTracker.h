#pragma once

#include <QRegion>
#include <QSize>
#include <optional>
#include <vector>

#include "core/Geometry.h"
#include "overlay/DrawingPass.h"

namespace kalbex {

// Which parts of an overlay view to repaint: only where the old or the new drawing is, and nothing
// when the drawing stayed the same. A full repaint of two 4K windows at every pointer move kept the
// X server and the compositor busy for tens of milliseconds.
//
// It keeps where paints may have left pixels and, when that is known, the primitives on screen.
// Regions are in Qt's coordinates of a view of the given size.
class RepaintTracker {
  public:
    // Where the primitives can touch the view, a pixel wider on every side for rounding. The clear
    // of the whole view is left out: Qt clears what it repaints.
    QRegion drawnRegion(const std::vector<DrawPrimitive>& primitives, QSize view);

    // Whether the screen is known to show exactly these primitives.
    bool shows(const std::vector<DrawPrimitive>& primitives) const;

    // What to repaint to show these primitives: where earlier paints left pixels and where the new
    // ones go.
    QRegion damage(const std::vector<DrawPrimitive>& primitives, QSize view);

    // Takes note of a paint of these primitives over `dirty`, and answers what must be painted once
    // more (empty when the screen now shows them). Outside `dirty` the screen keeps what earlier
    // paints left: that is right when the primitives did not change or when `dirty` covered
    // everything old and new; otherwise (the state changed without a redraw) everything old and
    // new is painted again.
    QRegion painted(const std::vector<DrawPrimitive>& primitives, const QRegion& dirty, QSize view);

    // The view was cleared with nothing drawn.
    void forget();

    const QRegion& paintedRegion() const { return painted_; }

  private:
    QRegion painted_;
    std::optional<std::vector<DrawPrimitive>> shown_;
    std::vector<Rect> bounds_;  // reused between passes
};

}  // namespace kalbex
