#pragma once

// Delayed steps and animated changes of the floating panels, behind interfaces so that panels can
// be driven by a manual scheduler in tests. Everything here runs on the main thread.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kalbex {

// One delayed step: pending until its action runs or it is cancelled, empty afterwards.
class ScheduledOperation {
  public:
    explicit ScheduledOperation(std::function<void()> action) : action_(std::move(action)) {}

    // Forgets the action and stops the wait. Harmless after the action ran, and twice.
    void cancel() {
        action_ = nullptr;
        if (auto stop = std::exchange(stopTask_, nullptr)) {
            stop();
        }
    }

    bool isPending() const { return static_cast<bool>(action_); }

    // For schedulers: how to stop the waiting task.
    void setTask(std::function<void()> stop) { stopTask_ = std::move(stop); }

    // For schedulers, when the wait ends: empties the operation first, so that the action may
    // schedule or cancel freely, then runs the action if it is still there.
    void fire() {
        auto action = std::exchange(action_, nullptr);
        stopTask_ = nullptr;
        if (action) {
            action();
        }
    }

  private:
    std::function<void()> action_;
    std::function<void()> stopTask_;
};

using PresentationDelay = std::chrono::duration<double>;

class PresentationScheduling {
  public:
    virtual ~PresentationScheduling() = default;
    // Runs `action` on the main thread once `delay` has passed on the monotonic clock; a zero delay
    // runs it on a later turn of the main loop, never inside this call. Dropping the returned
    // operation does not cancel it.
    virtual std::shared_ptr<ScheduledOperation> schedule(PresentationDelay delay,
                                                         std::function<void()> action) = 0;
};

// A timed transition: its length and the cubic Bezier timing curve from (0, 0) to (1, 1).
struct PresentationAnimation {
    PresentationDelay duration{0};
    double x1 = 0.25;
    double y1 = 0.1;
    double x2 = 0.25;
    double y2 = 1;
};

class PresentationAnimating {
  public:
    virtual ~PresentationAnimating() = default;
    // Runs `changes` at once with progress 0 and then with the eased progress up to 1 as the
    // animation runs, so that the caller interpolates every animated property; `completion` runs
    // once, after the last step. Without an animation (reduced motion) `changes` runs once with 1
    // and `completion` right after it.
    virtual void animate(std::optional<PresentationAnimation> animation,
                         std::function<void(double progress)> changes, std::function<void()> completion) = 0;
};

}  // namespace kalbex
