/*
 * Lays out the tool palette, words its buttons, picks the highlight's animation and runs the
 * panel's showing and hiding. Showing takes two steps: the window comes up at once, and the
 * content is revealed on the next main-loop turn. Each show, hide or early return bumps one
 * generation counter, which voids a reveal scheduled before it. Taking the window down is normally
 * left to didHide(), after the hide animation.
 */
#include "panels/ToolPalette.h"

namespace kalbex {

namespace ToolPaletteLayout {

Rect frame(const Rect& visibleFrame) {
    return {visibleFrame.midX() - width / 2, visibleFrame.minY() + bottomGap, width, height};
}

// The inset on each side is 8 + 5 = 13, so index 2 starts at x = 13 + 2 * 68 = 149 and is 72 - 26
// = 46 high. Seven slots and both insets add up to the window width: 7 * 68 + 26 = 502, so a
// change to one of these numbers needs the others adjusted.
Rect slot(int index) {
    const double origin = glassInset + contentInset;
    return {origin + slotWidth * index, origin, slotWidth, height - 2 * origin};
}

}  // namespace ToolPaletteLayout

std::string_view paletteToolName(Tool tool) {
    switch (tool) {
        case Tool::distance:
            return "Distance";
        case Tool::area:
            return "Area";
        case Tool::horizontalGuide:
            return "H-guide";
        case Tool::verticalGuide:
            return "V-guide";
        case Tool::crosshair:
            return "Crosshair";
        case Tool::zoom:
            return "Zoom";
        case Tool::imageOverlay:
            return "Image";
    }
    // Reached only by a value outside the cases above; with no default label, compilers can warn
    // when a new Tool has no name.
    return "";
}

std::string paletteToolTip(Tool tool, std::string_view shortcutLabel) {
    std::string tip(paletteToolName(tool));
    if (!shortcutLabel.empty()) {
        tip += " · ";
        tip += shortcutLabel;
    }
    tip += " · Hold Space to hide the palette";
    return tip;
}

SelectionMove selectionMove(std::optional<Tool> previous, Tool selected, bool reduceMotion) {
    // Tested before reduced motion, so a highlight that has nowhere to come from, or stays put,
    // doesn't fade either.
    if (!previous || *previous == selected) {
        return {};
    }
    if (reduceMotion) {
        return {SelectionMove::Kind::fade, PresentationAnimation::easeOut(0.1)};
    }
    return {SelectionMove::Kind::slide, PresentationAnimation::timingCurve(0.77, 0, 0.175, 1, 0.16)};
}

ToolPalettePanel::ToolPalettePanel(PanelSurface& surface, PresentationScheduling& scheduler)
    : surface_(surface), scheduler_(scheduler) {}

void ToolPalettePanel::show(const Rect& visibleFrame) {
    surface_.place(ToolPaletteLayout::frame(visibleFrame));
    const int g = ++presentationGeneration_;
    surface_.setAcceptsMouse(true);
    surface_.orderFront();
    revealPending_ = true;
    std::weak_ptr<int> alive = alive_;
    scheduler_.schedule(std::chrono::duration<double>(0), [this, alive, g] {
        // Of several shows in one turn only the last one's reveal passes this test; a hide in
        // between stops it as well.
        if (alive.expired() || presentationGeneration_ != g) {
            return;
        }
        revealPending_ = false;
        presentation_.setVisible(true);
        presentation_.advance();
    });
}

void ToolPalettePanel::setSuppressed(bool suppressed) {
    if (suppressed) {
        hide();
        return;
    }
    if (presentation_.visible()) {
        return;
    }
    // Voids a reveal still waiting from show(), as the content is revealed right here. The window
    // isn't placed again, so it returns at its last position.
    ++presentationGeneration_;
    surface_.setAcceptsMouse(true);
    surface_.orderFront();
    presentation_.setVisible(true);
    presentation_.advance();
}

void ToolPalettePanel::hide() {
    ++presentationGeneration_;
    surface_.setAcceptsMouse(false);
    if (presentation_.visible()) {
        presentation_.setVisible(false);
        presentation_.advance();
    } else if (revealPending_) {
        // Shown and hidden in one turn: the surface is up but was never revealed, and no hide
        // animation will take it down.
        surface_.orderOut();
    }
    revealPending_ = false;
}

void ToolPalettePanel::didHide() {
    if (!surface_.acceptsMouse()) {
        surface_.orderOut();
    }
}

}  // namespace kalbex
