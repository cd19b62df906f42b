#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/DisplayGeometry.h"
#include "core/Geometry.h"
#include "core/Measurement.h"
#include "core/Signal.h"
#include "core/ThreadAffinity.h"
#include "core/Uuid.h"

namespace kalbex {

// The one observable state of measuring, shared by the controller, the overlays and the palette.
//
// Each property has a change signal. A setter compares first and stays silent when the value is
// equal; `gesture` has no equality and notifies on every write. The operations below always notify
// the lists they append to, remove from or change an element of.
//
// Main thread only: the thread that creates the session is taken as the main thread, and every
// member checks it and aborts elsewhere.
class MeasurementSession {
  public:
    MeasurementSession() = default;
    MeasurementSession(const MeasurementSession&) = delete;
    MeasurementSession& operator=(const MeasurementSession&) = delete;

    bool active() const;
    void setActive(bool value);
    Tool tool() const;
    void setTool(Tool value);
    // The raw pointer position, not snapped to features.
    Point cursor() const;
    void setCursor(Point value);
    // Creation order; later ones are on top for hit testing.
    const std::vector<Selection>& selections() const;
    void setSelections(std::vector<Selection> value);
    const std::vector<Guide>& guides() const;
    void setGuides(std::vector<Guide> value);
    const std::optional<Rect>& hover() const;
    void setHover(std::optional<Rect> value);
    const std::optional<Uuid>& selectedID() const;
    void setSelectedID(std::optional<Uuid> value);
    const std::optional<Rect>& draft() const;
    void setDraft(std::optional<Rect> value);
    const std::optional<MeasurementGesture>& gesture() const;
    void setGesture(std::optional<MeasurementGesture> value);
    std::optional<double> previewGuide() const;
    void setPreviewGuide(std::optional<double> value);
    bool spaceHeld() const;
    void setSpaceHeld(bool value);
    // The last pointer position a gesture used, after snapping.
    Point lastDrag() const;
    void setLastDrag(Point value);
    const std::optional<std::string>& message() const;
    void setMessage(std::optional<std::string> value);
    const std::optional<CanvasTransform>& canvas() const;
    void setCanvas(std::optional<CanvasTransform> value);
    const std::string& integrationStatus() const;
    void setIntegrationStatus(std::string value);

    // Adds a rectangle with area and selects it; one without width or height is ignored.
    void addSelection(const Rect& rect, bool pinned);

    struct AddedGuide {
        Guide guide;
        bool isNew = false;
    };
    // An existing guide of the same orientation and display at exactly this position is returned
    // instead of adding a twin.
    AddedGuide addGuide(bool horizontal, std::uint32_t displayID, double position);
    // Leaves the guide where it is when another guide of its orientation and display already sits
    // at exactly this position.
    void moveGuide(const Uuid& id, double position);
    // Sets one selection's rectangle; false when no selection has this id.
    bool setSelectionRect(const Uuid& id, const Rect& rect);
    // Removes every guide with this id, the others keeping their order; silent when there is none.
    void deleteGuide(const Uuid& id);

    // Forgets everything measured in the pass; tool, pointer, texts and canvas stay.
    void clearAll();
    // Undoes the gesture in progress; false when there was neither a gesture nor a draft.
    bool cancelGesture();
    void deleteSelected();
    // Pins or unpins the selected rectangle, or keeps the hover rectangle as a pinned selection.
    void togglePin();

    // Snaps x and y independently to the edges and centres of the other selections and to the
    // display's guides. Keeps no state.
    Point snapPoint(const DisplayGeometry& geometry, double x, double y) const;
    // Moves the selected rectangle by whole backing pixels (dy > 0 is up), kept on the display.
    // False with the zoom tool or when nothing is selected.
    bool nudgeSelected(int dx, int dy, const DisplayGeometry& display);

    // For the operations built on top of the session.
    void checkMainThread(const char* where) const { affinity_.check(where); }

    Signal<> activeChanged;
    Signal<> toolChanged;
    Signal<> cursorChanged;
    Signal<> selectionsChanged;
    Signal<> guidesChanged;
    Signal<> hoverChanged;
    Signal<> selectedIDChanged;
    Signal<> draftChanged;
    Signal<> gestureChanged;
    Signal<> previewGuideChanged;
    Signal<> spaceHeldChanged;
    Signal<> lastDragChanged;
    Signal<> messageChanged;
    Signal<> canvasChanged;
    Signal<> integrationStatusChanged;

  private:
    template <typename T>
    void assign(T& field, T value, const Signal<>& changed);

    ThreadAffinity affinity_;

    bool active_ = false;
    Tool tool_ = Tool::distance;
    Point cursor_;
    std::vector<Selection> selections_;
    std::vector<Guide> guides_;
    std::optional<Rect> hover_;
    std::optional<Uuid> selectedID_;
    std::optional<Rect> draft_;
    std::optional<MeasurementGesture> gesture_;
    std::optional<double> previewGuide_;
    bool spaceHeld_ = false;
    Point lastDrag_;
    std::optional<std::string> message_;
    std::optional<CanvasTransform> canvas_;
    std::string integrationStatus_ = "Screen pixels";
};

}  // namespace kalbex
