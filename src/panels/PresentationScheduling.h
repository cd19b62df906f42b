#pragma once

// Delayed steps and animated changes of the floating panels, behind two small interfaces so the
// panels can be driven by any scheduler or animator (the Qt ones, or manual ones in tests). Main
// thread only.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

namespace kalbex {

// One delayed action. The scheduler keeps it until the wait ends; the caller keeps it only when it
// may want to cancel, and dropping it cancels nothing.
class ScheduledOperation {
  public:
    explicit ScheduledOperation(std::function<void()> action) : action_(std::move(action)) {}

    // The action will not run. Harmless after it ran, and when called twice.
    void cancel() {
        action_ = nullptr;
        if (task_) {
            task_->request_stop();
            task_.reset();
        }
    }

    // Whether the action is still to run.
    bool isPending() const { return static_cast<bool>(action_); }

    // For schedulers: the cancellation of the waiting task. An operation cancelled before its task is
    // attached stops the task at once.
    void attachTask(std::stop_source task) {
        if (!action_) {
            task.request_stop();
            return;
        }
        task_ = std::move(task);
    }

    // For schedulers, when the wait ended normally: empties the operation first, so the action may
    // schedule (or cancel) freely, then runs the action if it is still there.
    void fire() {
        auto action = std::exchange(action_, nullptr);
        task_.reset();
        if (action) {
            action();
        }
    }

  private:
    std::function<void()> action_;
    std::optional<std::stop_source> task_;
};

class PresentationScheduling {
  public:
    virtual ~PresentationScheduling() = default;
    // Runs `action` on the main thread once `delay` has passed on the monotonic clock; a zero delay
    // still waits for a later turn of the main loop, never running inside this call.
    virtual std::shared_ptr<ScheduledOperation> schedule(std::chrono::duration<double> delay,
                                                         std::function<void()> action) = 0;
};

// How an animated change moves: a cubic timing curve through two control points, or an ease-out,
// over a duration in seconds.
struct PresentationAnimation {
    enum class Curve { timing, easeOut };
    Curve curve = Curve::easeOut;
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;  // control points of a timing curve
    double duration = 0;

    static PresentationAnimation timingCurve(double x1, double y1, double x2, double y2, double duration) {
        return {Curve::timing, x1, y1, x2, y2, duration};
    }
    static PresentationAnimation easeOut(double duration) { return {Curve::easeOut, 0, 0, 1, 1, duration}; }

    friend bool operator==(const PresentationAnimation&, const PresentationAnimation&) = default;
};

class PresentationAnimating {
  public:
    virtual ~PresentationAnimating() = default;
    // Runs `changes` at once inside an animation so every animatable property they touch transitions
    // with it, then `completion` once the animation's effects have finished. Without an animation
    // (reduced motion) the changes apply at once and the completion follows right after them.
    virtual void animate(std::optional<PresentationAnimation> animation, std::function<void()> changes,
                         std::function<void()> completion) = 0;
};

}  // namespace kalbex
