/*
 * Turns a named request into calls on the session, pass, pointer, zoom lens, palette and overlays.
 * An action passes through a gate that depends on the tool, then the old pointer state is dropped,
 * then the action runs, and last the parts that depend on the tool and the active pass are brought
 * back in line. Menu requests for one selection set it as selected first and then use the same
 * session operations. Besides its collaborators, the class holds just the settings section.
 */
#include "controller/Commands.h"

#include <algorithm>
#include <utility>

#include "controller/Observed.h"
#include "core/MeasuredValue.h"

namespace kalbex {

namespace {

// An action missing from this switch counts as no tool: perform then looks for it in its second
// switch and, if it is missing there too, changes no tool.
std::optional<Tool> toolOf(Action action) {
    switch (action) {
        case Action::imageOverlay:
            return Tool::imageOverlay;
        case Action::zoom:
            return Tool::zoom;
        case Action::distance:
            return Tool::distance;
        case Action::area:
            return Tool::area;
        case Action::horizontalGuide:
            return Tool::horizontalGuide;
        case Action::verticalGuide:
            return Tool::verticalGuide;
        case Action::crosshair:
            return Tool::crosshair;
        default:
            return std::nullopt;
    }
}

// The seven actions that choose a tool.
bool isToolAction(Action action) {
    return toolOf(action).has_value();
}

}  // namespace

void Commands::perform(Action action) {
    MeasurementSession& session = *parts_.session;
    OverlayPresenting& presentation = *parts_.presentation;
    const Tool tool = session.tool();
    const bool clears = action == Action::pin || action == Action::copy || action == Action::clear ||
                        action == Action::delete_;
    // With the image tool, clear and delete both remove just the selected image, and pin and copy
    // do nothing, so the measurements stay as they are. Returning early also skips setEditing
    // below, which deselects when editing is on already.
    if (tool == Tool::imageOverlay && clears) {
        if (action == Action::clear || action == Action::delete_) {
            parts_.imageOverlay->deleteSelected();
        }
        return;
    }
    // Zoom has nothing to pin, copy or delete, so these four actions end here and leave the
    // measurements alone.
    if (tool == Tool::zoom && clears) {
        return;
    }
    parts_.pointer.cancelDetection();
    // Choosing a tool, even the current one, drops the snap, lens, gesture, preview and hover of
    // the work so far. This comes before setTool, so none of it carries over to the new tool.
    if (isToolAction(action)) {
        parts_.pointer.resetGuideSnap();
        parts_.zoom.reset();
        session.cancelGesture();
        session.setPreviewGuide(std::nullopt);
        session.setHover(std::nullopt);
        // The guide tools also drop the selection. OverlayKeys::arrowStep offers the arrows to the
        // selected item first and moves the preview guide only when nothing was nudged.
        if (action == Action::horizontalGuide || action == Action::verticalGuide ||
            action == Action::crosshair) {
            session.setSelectedID(std::nullopt);
        }
    }

    if (auto newTool = toolOf(action)) {
        session.setTool(*newTool);
        // Zoom takes the desktop's mouse position at once, so the lens need not wait for the next
        // pointer event.
        if (action == Action::zoom) {
            parts_.pointer.moved(parts_.desktop->mouseLocation());
        }
    } else {
        switch (action) {
            case Action::activate:
                parts_.pass.toggle();
                break;
            case Action::pin:
                session.togglePin();
                break;
            case Action::copy:
                copyMeasurement();
                break;
            case Action::clear:
                session.clearAll();
                break;
            case Action::delete_:
                session.deleteSelected();
                break;
            case Action::dismiss:
                // Dismiss works in two stages: during a gesture it cancels just that, and only
                // with no gesture to cancel does it end the pass.
                if (!session.cancelGesture()) {
                    parts_.pass.deactivate();
                }
                break;
            default:
                break;
        }
    }

    // The tool is read again because the action may have changed it; the value from the start
    // served only the gate.
    const Tool after = session.tool();
    // The palette may keep its space state only while the session has space held and the tool is
    // neither zoom nor image overlay. Going from area to zoom with space down therefore releases
    // it.
    if (!(session.spaceHeld() && after != Tool::zoom && after != Tool::imageOverlay)) {
        parts_.palette.setSpaceHeld(false);
    }
    // Read after the action, since activate and dismiss can start or end the pass.
    const bool active = session.active();
    parts_.imageOverlay->setEditing(active && after == Tool::imageOverlay);
    // The measuring overlays give up input exactly when the image tool is chosen or no pass is
    // active, so they and the images are not both set to take it.
    presentation.setInteractive(active && after != Tool::imageOverlay);
    parts_.palette.updateCursorVisibility();
    if (isToolAction(action)) {
        presentation.hideTolerancePanel();
    }
    // Distance measures at the last known cursor right away. It has to follow the tool change,
    // which cleared the hover.
    if (active && action == Action::distance) {
        parts_.pointer.moved(session.cursor());
    }
    presentation.refresh();
}

void Commands::copyMeasurement() {
    const MeasurementSession& session = *parts_.session;
    const Tool tool = session.tool();
    if (tool == Tool::zoom) {
        return;
    }
    std::optional<Rect> rect;
    std::optional<Point> cross;
    const auto& selections = session.selections();
    // A selected ID that matches no selection finds nothing here, and the hover is used instead.
    auto selected = std::find_if(selections.begin(), selections.end(),
                                 [&](const Selection& s) { return session.selectedID() == s.id; });
    if (selected != selections.end()) {
        rect = selected->rect;
    } else {
        rect = session.hover();
        if (!rect) {
            return;
        }
        // A hovered distance is two lines crossing at the cursor, so the cursor goes along to
        // measure each line by itself. Selections and other hovers are measured as whole
        // rectangles.
        if (tool == Tool::distance) {
            cross = session.cursor();
        }
    }
    // A rectangle reaching over two displays is measured with the geometry of the one under its
    // centre.
    auto display = parts_.captures.displayAt(rect->center());
    if (!display) {
        return;
    }
    parts_.clipboard->writeText(dimensionText(*display, *rect, cross));
}

std::string Commands::dimensionText(const DisplayGeometry& display, const Rect& rect,
                                    std::optional<Point> crossPoint) const {
    Rect widthSpan = rect;
    Rect heightSpan = rect;
    // The cross point turns the rectangle into two spans without thickness. For a rectangle at
    // (10, 20) of 300 by 200 crossed at (50, 60), the width span starts at (10, 60) and is 300 by
    // 0, the height span starts at (50, 20) and is 0 by 200.
    if (crossPoint) {
        widthSpan = Rect(rect.minX(), crossPoint->y, rect.width, 0);
        heightSpan = Rect(crossPoint->x, rect.minY(), 0, rect.height);
    }
    const PreferenceValues& prefs = parts_.preferences->values();
    const bool backing = prefs.units == PixelUnits::backing;
    const auto& canvas = parts_.session->canvas();
    const double width = measuredSize(display, backing, canvas, widthSpan).width;
    const double height = measuredSize(display, backing, canvas, heightSpan).height;

    // The unit is chosen per span because the canvas may apply to one span and not to the other.
    auto suffix = [&](const Rect& span) -> std::string {
        if (!prefs.showUnits) {
            return "";
        }
        if ((canvas && canvas->appliesTo(span)) || backing) {
            return std::string(pixelSuffix);
        }
        return std::string(pointSuffix);
    };
    const std::string widthSuffix = suffix(widthSpan);
    const std::string heightSuffix = suffix(heightSpan);
    std::string text = formatMeasurement(width);
    // A shared unit is written once, after the height; the width gets its own only when the two
    // differ.
    if (widthSuffix != heightSuffix) {
        text += widthSuffix;
    }
    text += " \u00d7 ";
    text += formatMeasurement(height);
    text += heightSuffix;
    return text;
}

void Commands::stepTolerance(double steps) {
    const MeasurementSession& session = *parts_.session;
    Preferences& preferences = *parts_.preferences;
    const Tool tool = session.tool();
    if (!session.active() || (tool != Tool::distance && tool != Tool::area)) {
        return;
    }
    // Rounding to whole hundredths keeps floating-point drift from adding up over many steps. From
    // 0.12, three steps give 0.15; from 0.02, five steps down give -0.03, which the lower bound
    // lifts to 0.01.
    double t = roundHalfAway((steps * 0.01 + preferences.values().tolerance) / 0.01) * 0.01;
    if (t <= 0.01) {
        t = 0.01;
    }
    if (t > 0.6) {
        t = 0.6;
    }
    if (preferences.values().tolerance == t) {
        preferences.save();  // an equal record is not written by update, but the step still saves
    } else {
        preferences.update([t](PreferenceValues& v) { v.tolerance = t; });
    }
    // Detection under way belongs to the old tolerance. Distance starts again at the resting
    // cursor, while area starts nothing here.
    parts_.pointer.cancelDetection();
    if (tool == Tool::distance) {
        parts_.pointer.moved(session.cursor());
    }
    updateTolerancePanel();
}

// Can be called in any state: without an active pass or a detecting tool it hides the panel.
void Commands::updateTolerancePanel() {
    const MeasurementSession& session = *parts_.session;
    const Tool tool = session.tool();
    if (session.active() && (tool == Tool::distance || tool == Tool::area)) {
        parts_.showTolerancePanel();
    } else {
        parts_.presentation->hideTolerancePanel();
    }
}

// Selecting first makes copyMeasurement take this measurement over the hover. The item stays
// selected afterwards.
void Commands::copySelection(const Uuid& id) {
    parts_.session->setSelectedID(id);
    copyMeasurement();
}

// Goes straight to the session, so the tool gate in perform does not apply to the menu.
void Commands::togglePin(const Uuid& id) {
    parts_.session->setSelectedID(id);
    parts_.session->togglePin();
    parts_.presentation->refresh();
}

void Commands::deleteSelection(const Uuid& id) {
    parts_.session->setSelectedID(id);
    parts_.session->deleteSelected();
    parts_.presentation->refresh();
}

void Commands::deleteGuide(const Uuid& id) {
    parts_.session->deleteGuide(id);
    parts_.presentation->refresh();
}

void Commands::setSettingsSection(std::string section) {
    assignObserved(settingsSection_, std::move(section), settingsSectionChanged_);
}

void Commands::openSettings() {
    setSettingsSection(generalSection);
    // The pass ends before the settings are shown, and the section is back at the general one on
    // each opening.
    if (parts_.pass.running()) {
        parts_.pass.deactivate();
    }
    // The other program may have let go of the shortcut meanwhile.
    if (!parts_.hotKey.registered()) {
        parts_.hotKey.registerBinding();
    }
    parts_.showSettings();
}

}  // namespace kalbex
