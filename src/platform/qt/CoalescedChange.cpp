/*
 * The first call starts a zero-delay timer bound to context_; further calls are dropped until it
 * fires.
 */
#include "platform/qt/CoalescedChange.h"

#include <QTimer>

namespace kalbex {

void CoalescedChange::schedule() {
    if (pending_) {
        return;
    }
    pending_ = true;
    QTimer::singleShot(0, &context_, [this] {
        // Cleared first, so a change made by the observer itself is scheduled again.
        pending_ = false;
        if (changed_) {
            // The observer may replace itself.
            auto changed = changed_;
            changed();
        }
    });
}

}  // namespace kalbex
