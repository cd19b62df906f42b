/*
 * Keeps the shared state of a measuring pass and announces changes to it. Simple setters go
 * through assign, which stores first and emits afterwards, so a slot reads the new value from the
 * getter. The list operations edit selections_ and guides_ in place and emit themselves. Signals
 * run in the middle of an operation, so a slot can see one field already changed and the next
 * still old, and it may call back into the session. For that reason the code copies ids and
 * gestures it still needs after an emit.
 */
#include "session/MeasurementSession.h"

#include <algorithm>
#include <utility>

#include "core/Snapping.h"

namespace kalbex {

// Takes the new value by value so that callers can move lists and strings into it. T needs
// operator==, which is why the gesture setter does its own write. The definition sits in this
// source file, so the template can be instantiated just here. A NaN compares unequal to itself, so
// storing one in a double field notifies again each time.
template <typename T>
void MeasurementSession::assign(T& field, T value, const Signal<>& changed) {
    if (field == value) {
        return;
    }
    field = std::move(value);
    changed.emit();
}

bool MeasurementSession::active() const {
    affinity_.check(__func__);
    return active_;
}
void MeasurementSession::setActive(bool value) {
    affinity_.check(__func__);
    assign(active_, value, activeChanged);
}

Tool MeasurementSession::tool() const {
    affinity_.check(__func__);
    return tool_;
}
void MeasurementSession::setTool(Tool value) {
    affinity_.check(__func__);
    assign(tool_, value, toolChanged);
}

Point MeasurementSession::cursor() const {
    affinity_.check(__func__);
    return cursor_;
}
void MeasurementSession::setCursor(Point value) {
    affinity_.check(__func__);
    assign(cursor_, value, cursorChanged);
}

// Hands out the live vector, not a copy: adding or removing a selection can invalidate references
// and iterators a caller took from it.
const std::vector<Selection>& MeasurementSession::selections() const {
    affinity_.check(__func__);
    return selections_;
}
void MeasurementSession::setSelections(std::vector<Selection> value) {
    affinity_.check(__func__);
    assign(selections_, std::move(value), selectionsChanged);
}

const std::vector<Guide>& MeasurementSession::guides() const {
    affinity_.check(__func__);
    return guides_;
}
void MeasurementSession::setGuides(std::vector<Guide> value) {
    affinity_.check(__func__);
    assign(guides_, std::move(value), guidesChanged);
}

const std::optional<Rect>& MeasurementSession::hover() const {
    affinity_.check(__func__);
    return hover_;
}
void MeasurementSession::setHover(std::optional<Rect> value) {
    affinity_.check(__func__);
    assign(hover_, value, hoverChanged);
}

const std::optional<Uuid>& MeasurementSession::selectedID() const {
    affinity_.check(__func__);
    return selectedID_;
}
void MeasurementSession::setSelectedID(std::optional<Uuid> value) {
    affinity_.check(__func__);
    assign(selectedID_, value, selectedIDChanged);
}

const std::optional<Rect>& MeasurementSession::draft() const {
    affinity_.check(__func__);
    return draft_;
}
void MeasurementSession::setDraft(std::optional<Rect> value) {
    affinity_.check(__func__);
    assign(draft_, value, draftChanged);
}

const std::optional<MeasurementGesture>& MeasurementSession::gesture() const {
    affinity_.check(__func__);
    return gesture_;
}
// Writing nullopt over an already empty gesture still emits, so clearAll and a cancelled draft
// without a gesture both raise gestureChanged.
void MeasurementSession::setGesture(std::optional<MeasurementGesture> value) {
    affinity_.check(__func__);
    gesture_ = std::move(value);
    gestureChanged.emit();
}

std::optional<double> MeasurementSession::previewGuide() const {
    affinity_.check(__func__);
    return previewGuide_;
}
void MeasurementSession::setPreviewGuide(std::optional<double> value) {
    affinity_.check(__func__);
    assign(previewGuide_, value, previewGuideChanged);
}

bool MeasurementSession::spaceHeld() const {
    affinity_.check(__func__);
    return spaceHeld_;
}
void MeasurementSession::setSpaceHeld(bool value) {
    affinity_.check(__func__);
    assign(spaceHeld_, value, spaceHeldChanged);
}

Point MeasurementSession::lastDrag() const {
    affinity_.check(__func__);
    return lastDrag_;
}
void MeasurementSession::setLastDrag(Point value) {
    affinity_.check(__func__);
    assign(lastDrag_, value, lastDragChanged);
}

const std::optional<std::string>& MeasurementSession::message() const {
    affinity_.check(__func__);
    return message_;
}
void MeasurementSession::setMessage(std::optional<std::string> value) {
    affinity_.check(__func__);
    assign(message_, std::move(value), messageChanged);
}

const std::optional<CanvasTransform>& MeasurementSession::canvas() const {
    affinity_.check(__func__);
    return canvas_;
}
void MeasurementSession::setCanvas(std::optional<CanvasTransform> value) {
    affinity_.check(__func__);
    assign(canvas_, std::move(value), canvasChanged);
}

const std::string& MeasurementSession::integrationStatus() const {
    affinity_.check(__func__);
    return integrationStatus_;
}
void MeasurementSession::setIntegrationStatus(std::string value) {
    affinity_.check(__func__);
    assign(integrationStatus_, std::move(value), integrationStatusChanged);
}

void MeasurementSession::addSelection(const Rect& rect, bool pinned) {
    affinity_.check(__func__);
    // Written as a negated test so that a NaN width or height is refused too: NaN > 0 is false,
    // whereas a check for width <= 0 would let it through.
    if (!(rect.width > 0 && rect.height > 0)) {
        return;
    }
    Selection selection{Uuid::random(), rect, pinned};
    // The list gets a copy, and the local keeps the id for the call below, which stays valid even
    // if a slot edits the list meanwhile.
    selections_.push_back(selection);
    selectionsChanged.emit();
    // Selected after the list has the entry, so that a slot on selectedIDChanged can look the id
    // up.
    setSelectedID(selection.id);
}

MeasurementSession::AddedGuide MeasurementSession::addGuide(bool horizontal, std::uint32_t displayID,
                                                            double position) {
    affinity_.check(__func__);
    // Positions are compared exactly: guides at 100 and 100.5 on one display are two guides. The
    // flag in the result tells the caller whether the guide was created by this call.
    for (const Guide& guide : guides_) {
        if (guide.horizontal == horizontal && guide.displayID == displayID && guide.position == position) {
            return {guide, false};
        }
    }
    Guide guide{Uuid::random(), horizontal, position, displayID};
    guides_.push_back(guide);
    guidesChanged.emit();
    return {guide, true};
}

void MeasurementSession::moveGuide(const Uuid& id, double position) {
    affinity_.check(__func__);
    auto found = std::find_if(guides_.begin(), guides_.end(), [&](const Guide& g) { return g.id == id; });
    if (found == guides_.end()) {
        return;
    }
    // The guide itself is left out of the search, so moving it to where it already is counts as
    // free and still notifies.
    bool occupied = std::any_of(guides_.begin(), guides_.end(), [&](const Guide& g) {
        return g.id != id && g.horizontal == found->horizontal && g.displayID == found->displayID &&
               g.position == position;
    });
    if (occupied) {
        return;
    }
    found->position = position;
    guidesChanged.emit();
}

bool MeasurementSession::setSelectionRect(const Uuid& id, const Rect& rect) {
    affinity_.check(__func__);
    auto found =
        std::find_if(selections_.begin(), selections_.end(), [&](const Selection& s) { return s.id == id; });
    if (found == selections_.end()) {
        return false;
    }
    // The rectangle is stored as given, without the size check of addSelection, and an equal one
    // notifies as well.
    found->rect = rect;
    selectionsChanged.emit();
    return true;
}

void MeasurementSession::deleteGuide(const Uuid& id) {
    affinity_.check(__func__);
    if (std::erase_if(guides_, [&](const Guide& g) { return g.id == id; }) > 0) {
        guidesChanged.emit();
    }
}

// Clears step by step, with signals between the steps: a slot on selectionsChanged still finds the
// old guides and the old selected id.
void MeasurementSession::clearAll() {
    affinity_.check(__func__);
    selections_.clear();
    selectionsChanged.emit();
    guides_.clear();
    guidesChanged.emit();
    setHover(std::nullopt);
    setDraft(std::nullopt);
    setSelectedID(std::nullopt);
    setGesture(std::nullopt);
    setPreviewGuide(std::nullopt);
    setSpaceHeld(false);
}

bool MeasurementSession::cancelGesture() {
    affinity_.check(__func__);
    // A draft can exist without a gesture; then there is nothing to restore and the two setters at
    // the end do the work.
    if (!gesture_ && !draft_) {
        return false;
    }
    if (gesture_) {
        // Copied: the restoring calls below notify, and a slot may replace the gesture.
        MeasurementGesture current = *gesture_;
        if (auto* g = std::get_if<gesture::GuideDrag>(&current)) {
            // A guide created by this drag has no earlier place to return to, so undoing means
            // removing it.
            if (g->isNew) {
                deleteGuide(g->id);
            } else {
                auto found = std::find_if(guides_.begin(), guides_.end(),
                                          [&](const Guide& guide) { return guide.id == g->id; });
                if (found != guides_.end()) {
                    // Written directly, not through moveGuide, whose check for an occupied
                    // position could refuse the way back.
                    found->position = g->original;
                    guidesChanged.emit();
                }
            }
        } else if (auto* m = std::get_if<gesture::Move>(&current)) {
            setSelectionRect(m->id, m->original);
        } else if (auto* r = std::get_if<gesture::Resize>(&current)) {
            setSelectionRect(r->id, r->original);
        }
    }
    // Cleared after the restoring, so slots notified by it still see a gesture in progress.
    // Gestures of other kinds have nothing to restore and are just dropped here.
    setGesture(std::nullopt);
    setDraft(std::nullopt);
    return true;
}

void MeasurementSession::deleteSelected() {
    affinity_.check(__func__);
    if (selectedID_) {
        Uuid id = *selectedID_;
        std::erase_if(selections_, [&](const Selection& s) { return s.id == id; });
    }
    // Emitted even when nothing was selected. The selected id is cleared one step later, so a slot
    // on this signal can meet an id that is no longer in the list.
    selectionsChanged.emit();
    setSelectedID(std::nullopt);
}

void MeasurementSession::togglePin() {
    affinity_.check(__func__);
    if (selectedID_) {
        auto found = std::find_if(selections_.begin(), selections_.end(),
                                  [&](const Selection& s) { return s.id == *selectedID_; });
        // A selected id without a matching entry falls through to the hover rectangle, as if
        // nothing were selected.
        if (found != selections_.end()) {
            found->pinned = !found->pinned;
            selectionsChanged.emit();
            return;
        }
    }
    if (hover_) {
        // addSelection copies the rectangle before it emits, so a slot that changes the hover
        // rectangle does not affect the new selection.
        addSelection(*hover_, true);
    }
}

Point MeasurementSession::snapPoint(const DisplayGeometry& geometry, double x, double y) const {
    affinity_.check(__func__);
    std::vector<double> xs;
    std::vector<double> ys;
    for (const Selection& s : selections_) {
        // The selected rectangle is skipped so that it does not snap to its own edges while it is
        // being changed.
        if (selectedID_ && s.id == *selectedID_) {
            continue;
        }
        // One rectangle spanning x from 10 to 30 offers 10, 20 and 30 as targets. Selections are
        // taken whatever display they lie on, unlike the guides below.
        xs.insert(xs.end(), {s.rect.minX(), s.rect.midX(), s.rect.maxX()});
        ys.insert(ys.end(), {s.rect.minY(), s.rect.midY(), s.rect.maxY()});
    }
    for (const Guide& g : guides_) {
        // A horizontal guide fixes a y value and a vertical one an x value, hence the
        // swapped-looking choice of list.
        if (g.displayID == geometry.id) {
            (g.horizontal ? ys : xs).push_back(g.position);
        }
    }
    return {nearestWithin(xs, x), nearestWithin(ys, y)};
}

bool MeasurementSession::nudgeSelected(int dx, int dy, const DisplayGeometry& display) {
    affinity_.check(__func__);
    if (tool_ == Tool::zoom || !selectedID_) {
        return false;
    }
    auto found = std::find_if(selections_.begin(), selections_.end(),
                              [&](const Selection& s) { return s.id == *selectedID_; });
    if (found == selections_.end()) {
        return false;
    }
    // The step is given in pixels and the rectangle in points: with a scale of 2, dx = 1 moves it
    // by 0.5. Clamping comes last, so a step past the edge ends within the frame, and it notifies
    // even if nothing moved.
    found->rect =
        clampRect(found->rect.offsetBy(dx / display.scaleX(), dy / display.scaleY()), display.frame);
    selectionsChanged.emit();
    return true;
}

}  // namespace kalbex
