/*
 * Chooses where the lens looks and which image it magnifies. While the lens follows the pointer,
 * update() keeps the image it hands over as the presented one. toggleFreeze() makes that the
 * snapshot, which update() then shows until reset().
 */
#include "controller/ZoomLensControl.h"

namespace kalbex {

void ZoomLensControl::pointerAt(const DisplayGeometry& display, Point cursor) {
    if (parts_.session->tool() == Tool::zoom && !zoom_.frozen) {
        zoom_.anchor = display.snapToPixelGrid(cursor);
        zoom_.displayID = display.id;
    }
}

void ZoomLensControl::toggleFreeze() {
    const MeasurementSession& session = *parts_.session;
    if (!session.active() || session.tool() != Tool::zoom) {
        return;
    }
    if (zoom_.frozen) {
        // Must come before followPointer(): pointerAt() ignores the pointer while the lens is
        // frozen.
        reset();
        parts_.followPointer();
    } else {
        // The overlays draw now, so that the image the lens shows is the one kept.
        parts_.presentation->displayNow();
        images_.snapshot = images_.presented;
        // With no image presented yet, or no anchor, the lens goes on following the pointer.
        if (images_.snapshot && zoom_.anchor) {
            zoom_.frozen = true;
        }
    }
    parts_.presentation->refresh();
}

void ZoomLensControl::stepLevel(int levels) {
    zoom_.setLevel(zoom_.level() + levels);
    parts_.presentation->refresh();
}

void ZoomLensControl::update(const DisplayGeometry& display, ZoomLensShowing& lens) {
    const MeasurementSession& session = *parts_.session;
    auto captured = parts_.captures.image(display.id);
    // Even a frozen lens needs a current capture of its display, though it draws the snapshot.
    const bool shown = session.active() && session.tool() == Tool::zoom && zoom_.displayID == display.id &&
                       (zoom_.frozen || !parts_.paletteHovered()) && captured.has_value();
    if (!shown) {
        lens.hide();
        return;
    }
    if (zoom_.frozen) {
        if (!images_.snapshot) {
            lens.hide();
            return;
        }
        lens.update(zoom_, display, *images_.snapshot);
        return;
    }
    images_.presented = *captured;
    lens.update(zoom_, display, *captured);
}

}  // namespace kalbex
