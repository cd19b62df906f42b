#pragma once

#include <stop_token>

namespace kalbex {

// The handle of one cancellable chain of work on the main thread. Copies share the cancellation
// state; cancelling twice, or after the work ended, does nothing.
class TaskHandle {
  public:
    void cancel() const { stop_.request_stop(); }
    bool isCancelled() const { return stop_.stop_requested(); }
    std::stop_token token() const { return stop_.get_token(); }

    // The same task, not merely one in the same state.
    friend bool operator==(const TaskHandle&, const TaskHandle&) = default;

  private:
    // stop_source is itself a shared handle; mutable because cancelling does not change which task
    // this handle names.
    mutable std::stop_source stop_;
};

}  // namespace kalbex
