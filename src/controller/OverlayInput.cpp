/*
 * Sorts pointer events by tool, button and modifiers and turns them into session gestures, guide
 * previews and menu requests. The zoom tool is handled first in presses, drags and releases, so no
 * gesture starts from them. A secondary press on a selection or guide is only remembered for its
 * display; the next drag or release decides between a manual area and the menu. Guide positions
 * come from the pointer's snapping before they reach the session.
 */
#include "controller/OverlayInput.h"

#include <utility>
#include <variant>

#include "core/Keys.h"
#include "session/Interaction.h"

namespace kalbex {

namespace {

bool held(std::uint32_t flags, std::uint32_t modifier) {
    return (flags & modifier) != 0;
}

}  // namespace

OverlayPointerReply OverlayInput::moved(const DisplayGeometry& display, Point p, std::uint32_t flags) {
    MeasurementSession& session = *parts_.session;
    if (!session.active()) {
        return {};
    }
    parts_.pointer.moved(p);
    const Tool tool = session.tool();
    std::optional<double> preview;
    if (tool == Tool::horizontalGuide || tool == Tool::verticalGuide) {
        preview = parts_.pointer.snappedGuidePosition(tool == Tool::horizontalGuide, display,
                                                      held(flags, modifier::ctrl), p);
    }
    // With any tool but the two guide tools the value is empty, so moving the pointer also removes
    // a leftover preview.
    session.setPreviewGuide(preview);
    return {.takeKeyboard = true, .redraw = true, .menu = std::nullopt};
}

OverlayPointerReply OverlayInput::pressed(const DisplayGeometry& display, Point p, std::uint32_t flags,
                                          PointerButton button) {
    if (parts_.session->tool() == Tool::zoom) {
        // The primary button freezes the lens or lets it follow again; the secondary one does nothing.
        if (button == PointerButton::primary) {
            parts_.zoom.toggleFreeze();
        }
        return {};
    }
    if (button == PointerButton::secondary) {
        return secondaryPress(display, p, held(flags, modifier::super));
    }
    return press(display, p, held(flags, modifier::ctrl), held(flags, modifier::super));
}

// Also serves a secondary press over empty space, which arrives with ctrl set to true.
OverlayPointerReply OverlayInput::press(const DisplayGeometry& display, Point p, bool ctrl, bool super) {
    MeasurementSession& session = *parts_.session;
    if (!session.active()) {
        return {};
    }
    // With super held the menu opens on the press itself, and no gesture starts. Selection and
    // guide are looked up separately, so the targets may hold both, one or neither.
    if (super) {
        auto selection = selectionAt(session, p);
        auto guide = guideAt(session, p, display);
        ContextTargets& context = displays_[display.id].context;
        context = {selection ? std::optional<Uuid>(selection->id) : std::nullopt,
                   guide ? std::optional<Uuid>(guide->id) : std::nullopt};
        return openMenu(context, true);
    }
    // Ctrl draws a manual area even over a guide.
    std::optional<Guide> hit = ctrl ? std::nullopt : guideAt(session, p, display);
    if (hit) {
        parts_.pointer.resetGuideSnap();
    }
    // A guide that was hit is taken at its own position; a snapped pointer position could make it
    // jump at the press.
    const double position =
        hit ? hit->position
            : parts_.pointer.snappedGuidePosition(session.tool() == Tool::horizontalGuide, display, ctrl, p);
    // A ctrl press draws by hand, so the pointer's measuring is not told of it.
    if (!ctrl) {
        parts_.pointer.pressed(p);
    }
    pointerDown(session, display, ctrl, p, position);
    parts_.presentation->refresh();
    return {.takeKeyboard = true, .redraw = false, .menu = std::nullopt};
}

OverlayPointerReply OverlayInput::secondaryPress(const DisplayGeometry& display, Point p, bool super) {
    MeasurementSession& session = *parts_.session;
    DisplayState& state = displays_[display.id];
    // A selection wins over a guide at the same point. It is selected at once, while a guide is
    // only noted as the menu's target.
    if (auto selection = selectionAt(session, p)) {
        session.setSelectedID(selection->id);
        state.context = {selection->id, std::nullopt};
    } else if (auto guide = guideAt(session, p, display)) {
        state.context = {std::nullopt, guide->id};
    } else {
        // Over empty space the secondary button draws a manual area.
        return press(display, p, true, super);
    }
    // Whether this becomes a drag or a click is known only at the next event.
    state.pendingRightPoint = p;
    // The empty reply opens no menu yet; the stored point carries the press over to dragged or
    // released.
    return {};
}

void OverlayInput::dragged(const DisplayGeometry& display, Point p, std::uint32_t flags,
                           PointerButton button) {
    if (parts_.session->tool() == Tool::zoom) {
        return;
    }
    if (button == PointerButton::secondary) {
        // A secondary drag that starts on a selection or guide draws a new manual area instead.
        if (auto pending = std::exchange(displays_[display.id].pendingRightPoint, std::nullopt)) {
            // The area starts where the button went down, not where the drag was first seen.
            // Pressed at (100, 100) and first dragged to (108, 104), it begins at (100, 100) and
            // the drag below takes it to (108, 104). Taking the stored point empties it, so this
            // runs once per press and the later release opens no menu.
            pointerDown(*parts_.session, display, true, *pending, 0);
        }
    }
    drag(display, p, held(flags, modifier::ctrl), held(flags, modifier::shift));
}

void OverlayInput::drag(const DisplayGeometry& display, Point p, bool ctrl, bool shift) {
    MeasurementSession& session = *parts_.session;
    // A dragged guide snaps along its own orientation, whichever guide tool is chosen.
    bool horizontal = session.tool() == Tool::horizontalGuide;
    // The tool may differ from the orientation of the guide being dragged, so the guide is looked
    // up by its ID. With a vertical guide tool chosen, a dragged horizontal guide still snaps as
    // horizontal.
    if (const auto& g = session.gesture()) {
        if (const auto* guideDrag = std::get_if<gesture::GuideDrag>(&*g)) {
            for (const Guide& guide : session.guides()) {
                if (guide.id == guideDrag->id) {
                    horizontal = guide.horizontal;
                    break;
                }
            }
        }
    }
    const double position = parts_.pointer.snappedGuidePosition(horizontal, display, ctrl, p);
    pointerDragged(session, display, ctrl, shift, p, position);
    parts_.presentation->refresh();
}

OverlayPointerReply OverlayInput::released(const DisplayGeometry& display, std::uint32_t flags,
                                           PointerButton button) {
    if (parts_.session->tool() == Tool::zoom) {
        return {};
    }
    if (button == PointerButton::secondary) {
        DisplayState& state = displays_[display.id];
        // A point still stored means no drag came in between, so the press was a click and opens
        // the menu for the targets noted then. Otherwise the release ends the gesture like a
        // primary one.
        if (std::exchange(state.pendingRightPoint, std::nullopt)) {
            return openMenu(state.context, false);
        }
    }
    release(display, held(flags, modifier::ctrl));
    return {};
}

void OverlayInput::release(const DisplayGeometry& display, bool ctrl) {
    // Only when the session hands back a finished rectangle does the pointer's measuring hear of
    // it, along with whether it was drawn by hand.
    if (auto released = pointerUp(*parts_.session, ctrl)) {
        parts_.pointer.areaFinished(display, released->manual, released->rect);
    }
    parts_.presentation->refresh();
}

OverlayPointerReply OverlayInput::openMenu(const ContextTargets& targets, bool takeKeyboard) {
    // Redrawn before the reply, so a selection made by the press can show by the time the menu
    // opens.
    parts_.presentation->refresh();
    return {.takeKeyboard = takeKeyboard, .redraw = false, .menu = targets};
}

}  // namespace kalbex
