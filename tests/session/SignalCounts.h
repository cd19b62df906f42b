/*
 * Tallies how often a session's signals fire, per property and in total. The constructor connects
 * one counting callback per signal, the callbacks increment a shared array, and the destructor
 * disconnects them. The session must outlive the counter, because the destructor still reaches its
 * signals through stored pointers.
 */
#pragma once

#include <array>
#include <string>

#include "session/MeasurementSession.h"

namespace kalbex {

// Counts the notifications of every property of a session.
class SignalCounts {
  public:
    // The order must match the initializer of signals_, since these values index all three arrays;
    // propertyCount stays last because it sizes them.
    enum Property {
        active,
        tool,
        cursor,
        selections,
        guides,
        hover,
        selectedID,
        draft,
        gesture,
        previewGuide,
        spaceHeld,
        lastDrag,
        message,
        canvas,
        integrationStatus,
        propertyCount
    };

    explicit SignalCounts(MeasurementSession& session)
        : signals_{
              &session.activeChanged,       &session.toolChanged,      &session.cursorChanged,
              &session.selectionsChanged,   &session.guidesChanged,    &session.hoverChanged,
              &session.selectedIDChanged,   &session.draftChanged,     &session.gestureChanged,
              &session.previewGuideChanged, &session.spaceHeldChanged, &session.lastDragChanged,
              &session.messageChanged,      &session.canvasChanged,    &session.integrationStatusChanged,
          } {
        for (int p = 0; p < propertyCount; ++p) {
            connections_[p] = signals_[p]->connect([this, p] { ++counts_[p]; });
        }
    }
    ~SignalCounts() {
        for (int p = 0; p < propertyCount; ++p) {
            signals_[p]->disconnect(connections_[p]);
        }
    }
    // The connected callbacks hold this, so a copy would receive no counts, and its destructor
    // would disconnect the original's connections.
    SignalCounts(const SignalCounts&) = delete;
    SignalCounts& operator=(const SignalCounts&) = delete;

    int operator[](Property p) const { return counts_[p]; }

    int total() const {
        int sum = 0;
        for (int c : counts_) {
            sum += c;
        }
        return sum;
    }

  private:
    std::array<Signal<>*, propertyCount> signals_;
    std::array<Signal<>::Connection, propertyCount> connections_{};
    std::array<int, propertyCount> counts_{};
};

}  // namespace kalbex
