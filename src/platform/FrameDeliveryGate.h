#pragma once

#include <mutex>

namespace kalbex {

// One frame of a display in flight at a time: the capture thread opens the gate for a frame it is
// about to deliver, the main thread closes it once the frame has been applied. A display whose gate
// is still open gets no new frame meanwhile; its changes wait for the next one instead of piling up
// on the main thread.
class FrameDeliveryGate {
  public:
    // True (and now pending) when no frame of this display is being delivered.
    bool begin() {
        std::lock_guard lock(lock_);
        if (pending_) {
            return false;
        }
        pending_ = true;
        return true;
    }

    // The frame was applied (or given up): the next one may go.
    void end() {
        std::lock_guard lock(lock_);
        pending_ = false;
    }

    bool pending() const {
        std::lock_guard lock(lock_);
        return pending_;
    }

  private:
    mutable std::mutex lock_;
    bool pending_ = false;  // guarded by lock_
};

}  // namespace kalbex
