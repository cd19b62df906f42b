/*
 * Lets a test decide when time passes and when animations end, without an event loop or a real
 * window. Delayed operations wait for advance(), animation completions wait for finishAll(), and
 * the surface keeps the last state it was given. A test drives the panel, moves these by hand and
 * reads their public fields.
 */
#pragma once

// A manual scheduler and animator and a recording window for the panels' logic.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panels/PanelSurface.h"
#include "panels/PresentationScheduling.h"

namespace kalbex::test {

// Delayed actions wait until the test advances the clock past their time.
class ManualScheduler : public PresentationScheduling {
  public:
    std::shared_ptr<ScheduledOperation> schedule(std::chrono::duration<double> delay,
                                                 std::function<void()> action) override {
        auto op = std::make_shared<ScheduledOperation>(std::move(action));
        waiting_.push_back({now + delay.count(), op});
        return op;
    }
    // Runs everything due by `now + seconds` in order of time (a zero delay: the next turn).
    void advance(double seconds) {
        // The clock jumps to the end before anything runs, so a zero-delay step scheduled by an
        // action still runs in this same call.
        now += seconds;
        for (;;) {
            auto due = waiting_.end();
            for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
                // The tolerance absorbs rounding in summed times; the strict comparison keeps
                // equal times in the order they were scheduled.
                if (it->at <= now + 1e-12 && (due == waiting_.end() || it->at < due->at)) {
                    due = it;
                }
            }
            if (due == waiting_.end()) {
                return;
            }
            // Taken out before firing, because the action may schedule more and so invalidate
            // iterators into the list.
            auto op = due->op;
            waiting_.erase(due);
            op->fire();
        }
    }
    int pending() const {
        // Cancelled entries stay in the list until their time comes, so its size would count too
        // many.
        int n = 0;
        for (const auto& w : waiting_) {
            n += w.op->isPending() ? 1 : 0;
        }
        return n;
    }
    double now = 0;

  private:
    struct Waiting {
        double at;
        std::shared_ptr<ScheduledOperation> op;
    };
    std::vector<Waiting> waiting_;
};

// Applies the changes at once and keeps the completions until the test finishes the animations.
class ManualAnimator : public PresentationAnimating {
  public:
    void animate(std::optional<PresentationAnimation> animation, std::function<void()> changes,
                 std::function<void()> completion) override {
        animations.push_back(animation);
        if (changes) {
            changes();
        }
        // Without an animation there is nothing to wait for: the completion runs inside the call.
        if (!animation) {
            if (completion) {
                completion();
            }
            return;
        }
        completions_.push_back(std::move(completion));
    }
    void finishAll() {
        // The list is emptied first, so an animation started by a completion waits for the next
        // finishAll().
        auto completions = std::exchange(completions_, {});
        for (auto& c : completions) {
            if (c) {
                c();
            }
        }
    }
    std::vector<std::optional<PresentationAnimation>> animations;

  private:
    std::vector<std::function<void()>> completions_;
};

class RecordingSurface : public PanelSurface {
  public:
    void place(const Rect& f) override { frame = f; }
    void setAcceptsMouse(bool accepts) override { mouse = accepts; }
    bool acceptsMouse() const override { return mouse; }
    void orderFront() override {
        onScreen = true;
        calls.push_back("front");
    }
    void orderOut() override {
        onScreen = false;
        calls.push_back("out");
    }
    void setRevealed(bool r) override { revealed = r; }

    Rect frame;
    bool mouse = false;
    bool onScreen = false;
    // Starts true, so a test that finds it false knows that the code under test hid it.
    bool revealed = true;
    std::vector<std::string> calls;
};

}  // namespace kalbex::test
