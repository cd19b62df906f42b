/*
 * Tracks whether the pointer is over the tool palette and derives from it whether the system
 * pointer is hidden and whether measuring goes on. Changes during a pass, the space bar's
 * included, run through setHovered; forgetHover clears the flag alone, without measuring or
 * refreshing.
 */
#include "controller/PaletteHover.h"

#include "controller/Observed.h"

namespace kalbex {

void PaletteHover::setCursorHidden(bool hidden) {
    parts_.desktop->setCursorHidden(hidden);
    assignObserved(cursorHidden_, hidden, signals_.cursorHiddenChanged);
}

void PaletteHover::updateCursorVisibility() {
    const MeasurementSession& session = *parts_.session;
    const Tool tool = session.tool();
    const bool hide = session.active() && tool != Tool::zoom && tool != Tool::imageOverlay && !hovered_;
    if (hide != cursorHidden_) {
        setCursorHidden(hide);
    }
}

void PaletteHover::showCursor() {
    if (cursorHidden_) {
        setCursorHidden(false);
    }
}

void PaletteHover::forgetHover() {
    assignObserved(hovered_, false, signals_.hoveredChanged);
}

void PaletteHover::setSpaceHeld(bool held) {
    if (!parts_.session->active()) {
        return;
    }
    parts_.presentation->setPaletteSuppressed(held);
    if (held) {
        setHovered(false);
    } else {
        // The pointer may have moved while the palette was hidden, so the hover is worked out from
        // where it is now.
        setHovered(parts_.presentation->paletteFrame().contains(parts_.desktop->mouseLocation()));
    }
}

void PaletteHover::setHovered(bool hovered) {
    const bool changed = hovered_ != hovered;
    // The flag changes before moved() is called below, which does nothing while the palette counts
    // as hovered.
    assignObserved(hovered_, hovered, signals_.hoveredChanged);
    updateCursorVisibility();
    MeasurementSession& session = *parts_.session;
    if (changed && !hovered && session.active()) {
        parts_.pointer.moved(parts_.desktop->mouseLocation());
    }
    if (changed && hovered) {
        session.setHover(std::nullopt);
        session.setPreviewGuide(std::nullopt);
        parts_.pointer.cancelDetection();
    }
    parts_.presentation->refresh();
}

}  // namespace kalbex
