/*
 * Turns pointer presses, moves and releases into changes of the session. pointerDown decides what
 * is grabbed or started and stores it as the session's gesture, pointerDragged applies each
 * movement to that gesture, and pointerUp clears it and hands back a drawn rectangle. The
 * functions keep no state of their own: gesture, draft rectangle and last drag point live in the
 * session, so the calls have to come in that order. With the zoom tool presses and drags do
 * nothing.
 */
#include "session/Interaction.h"

#include <array>
#include <cmath>
#include <variant>

namespace kalbex {

namespace {

// The rectangle spanned by two corners, whatever their order.
Rect spanning(Point a, Point b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// The anchor is the corner that stays put while the opposite one follows the pointer. Dragging
// past the anchor flips the rectangle over, since spanning accepts the corners in either order. An
// original without width or height has no aspect ratio to keep and is resized freely.
Rect resized(const gesture::Resize& resize, Point q, bool constrain, const Rect& frame) {
    const Point anchor = resize.anchor;
    const Rect& original = resize.original;
    Point far = q;
    if (constrain && original.width > 0 && original.height > 0) {
        // The horizontal distance alone sets the size; the pointer's height only picks the side.
        double k = original.width / original.height;
        bool right = anchor.x <= q.x;
        bool up = anchor.y <= q.y;
        double roomX = right ? frame.maxX() - anchor.x : anchor.x - frame.minX();
        double roomY = up ? frame.maxY() - anchor.y : anchor.y - frame.minY();
        // The width is limited by the room on both axes so that the ratio survives at the edge of
        // the frame. With a 200 by 100 original k is 2: a pointer 150 away gives 150 by 75, but
        // with only 50 of room vertically the width drops to 100 and the height to 50.
        double w = std::min({std::abs(q.x - anchor.x), roomX, k * roomY});
        far = {anchor.x + (right ? w : -w), anchor.y + (up ? w / k : -w / k)};
    }
    return spanning(anchor, far).intersection(frame);
}

}  // namespace

std::optional<Selection> selectionAt(const MeasurementSession& session, Point p) {
    session.checkMainThread(__func__);
    const auto& selections = session.selections();
    // Searched from the back, so the selection added last wins where several overlap.
    for (auto it = selections.rbegin(); it != selections.rend(); ++it) {
        const Rect& r = it->rect;
        // Growing 100 by 50 at (10, 10) gives 110 by 60 at (5, 5).
        Rect grown{r.minX() - selectionGrabMargin, r.minY() - selectionGrabMargin,
                   std::abs(r.width) + 2 * selectionGrabMargin, std::abs(r.height) + 2 * selectionGrabMargin};
        if (grown.contains(p)) {
            return *it;
        }
    }
    return std::nullopt;
}

std::optional<Guide> guideAt(const MeasurementSession& session, Point p, const DisplayGeometry& display) {
    session.checkMainThread(__func__);
    Tool tool = session.tool();
    const auto& guides = session.guides();
    for (auto it = guides.rbegin(); it != guides.rend(); ++it) {
        if (it->displayID != display.id) {
            continue;
        }
        if ((tool == Tool::horizontalGuide && !it->horizontal) ||
            (tool == Tool::verticalGuide && it->horizontal)) {
            continue;
        }
        // A horizontal guide is a line at a fixed y, so only the pointer's y counts for it, and
        // only x for a vertical one.
        double c = it->horizontal ? p.y : p.x;
        if (std::abs(it->position - c) < guideGrabDistance) {
            return *it;
        }
    }
    return std::nullopt;
}

void pointerDown(MeasurementSession& session, const DisplayGeometry& display, bool manual, Point p,
                 double guidePosition) {
    session.checkMainThread(__func__);
    Tool tool = session.tool();
    if (tool == Tool::zoom) {
        return;
    }
    // The first drag measures its step from here when Space is held.
    session.setLastDrag(p);

    if (!manual) {
        // The order sets the priority: selections come before guides, and both before starting
        // anything new with the current tool.
        if (auto grabbed = selectionAt(session, p)) {
            session.setSelectedID(grabbed->id);
            const Rect& r = grabbed->rect;
            // Each corner with the corner diagonally opposite it.
            const std::array<std::pair<Point, Point>, 4> corners = {{
                {{r.minX(), r.minY()}, {r.maxX(), r.maxY()}},
                {{r.maxX(), r.minY()}, {r.minX(), r.maxY()}},
                {{r.minX(), r.maxY()}, {r.maxX(), r.minY()}},
                {{r.maxX(), r.maxY()}, {r.minX(), r.minY()}},
            }};
            // Reached only for points inside the grab margin, so the radius of 9 has its full
            // reach only towards the inside. On a tiny selection several corners may be near
            // enough, and the first in the list wins. The opposite corner becomes the anchor of
            // the resize.
            for (const auto& [corner, opposite] : corners) {
                if (std::hypot(p.x - corner.x, p.y - corner.y) < cornerGrabRadius) {
                    session.setGesture(gesture::Resize{grabbed->id, opposite, r});
                    return;
                }
            }
            session.setGesture(gesture::Move{grabbed->id, p, r});
            return;
        }
        if (auto guide = guideAt(session, p, display)) {
            session.setGesture(gesture::GuideDrag{guide->id, guide->position, false});
            return;
        }
    }

    if (tool == Tool::horizontalGuide || tool == Tool::verticalGuide) {
        auto [guide, isNew] = session.addGuide(tool == Tool::horizontalGuide, display.id, guidePosition);
        session.setGesture(gesture::GuideDrag{guide.id, guide.position, isNew});
        return;
    }
    // A manual press draws a rectangle under the distance tool too, which is why this test comes
    // before the one for that tool. The draft starts empty at the pressed point, so a release
    // without a drag still returns a rectangle.
    if (tool == Tool::area || manual) {
        session.setSelectedID(std::nullopt);
        session.setGesture(gesture::Area{p, manual});
        session.setDraft(Rect{p.x, p.y, 0, 0});
        return;
    }
    // The distance tool takes over the measurement under the pointer at once and starts no
    // gesture, so a following drag changes no selection.
    if (tool == Tool::distance && session.hover()) {
        session.addSelection(*session.hover(), true);
    }
}

void pointerDragged(MeasurementSession& session, const DisplayGeometry& display, bool noSnap, bool constrain,
                    Point p, double guidePosition) {
    session.checkMainThread(__func__);
    if (session.tool() == Tool::zoom) {
        return;
    }
    const Rect& frame = display.frame;
    // The snapped point drives the gestures, while the cursor is given the point as it came in.
    Point q = noSnap ? p : session.snapPoint(display, p.x, p.y);
    session.setCursor(p);

    if (session.gesture()) {
        // A copy: the writes below notify, and a slot may change the gesture meanwhile.
        MeasurementGesture current = *session.gesture();
        if (auto* g = std::get_if<gesture::GuideDrag>(&current)) {
            session.moveGuide(g->id, guidePosition);
        } else if (auto* m = std::get_if<gesture::Move>(&current)) {
            // A selection deleted meanwhile is not found and nothing is notified.
            Rect moved = m->original.offsetBy(q.x - m->start.x, q.y - m->start.y);
            session.setSelectionRect(m->id, clampRect(moved, frame));
        } else if (auto* r = std::get_if<gesture::Resize>(&current)) {
            session.setSelectionRect(r->id, resized(*r, q, constrain, frame));
        } else if (auto* a = std::get_if<gesture::Area>(&current)) {
            std::optional<Rect> draft = session.draft();
            if (session.spaceHeld() && draft) {
                // Space moves the rectangle being drawn; the start goes along so that drawing goes on
                // from the moved rectangle once Space is released.
                Point last = session.lastDrag();
                Rect moved = clampRect(draft->offsetBy(q.x - last.x, q.y - last.y), frame);
                session.setDraft(moved);
                // The start follows the distance the rectangle really moved after clamping, not
                // that of the pointer. If the pointer goes 30 and the rectangle only 10, the start
                // moves by 10 and stays on its corner.
                Point start{a->start.x + moved.minX() - draft->minX(),
                            a->start.y + moved.minY() - draft->minY()};
                session.setGesture(gesture::Area{start, a->manual});
            } else {
                Point end = q;
                if (constrain) {
                    double dx = q.x - a->start.x;
                    double dy = q.y - a->start.y;
                    // The shorter side sets the square and copysign keeps the direction: dx = 30
                    // and dy = -20 end at 20 to one side and -20 to the other.
                    double d = std::min(std::abs(dx), std::abs(dy));
                    end = {a->start.x + std::copysign(d, dx), a->start.y + std::copysign(d, dy)};
                }
                session.setDraft(spanning(a->start, end).intersection(frame));
            }
        }
    }
    // Updated on each drag, with or without Space, so that pressing Space midway moves the draft
    // by the latest step only and does not make it jump.
    session.setLastDrag(q);
}

std::optional<ReleasedArea> pointerUp(MeasurementSession& session, bool manual) {
    session.checkMainThread(__func__);
    std::optional<ReleasedArea> result;
    // The result is copied out before the gesture and the draft are cleared below. Asking for a
    // manual rectangle at either the press or the release is enough.
    if (session.gesture() && session.draft()) {
        if (const auto* a = std::get_if<gesture::Area>(&*session.gesture())) {
            result = ReleasedArea{*session.draft(), a->manual || manual};
        }
    }
    session.setGesture(std::nullopt);
    session.setDraft(std::nullopt);
    return result;
}

}  // namespace kalbex
