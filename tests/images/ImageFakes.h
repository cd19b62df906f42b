/*
 * Lets a test drive overlay-image code by hand, with no real windows, clipboard, timers or
 * animations. FakeWindowing hands out fake windows and a fake toolbar, keeps bare pointers to
 * them, and shares one log with its windows. A window stores the callbacks it was made with, and
 * the test plays the user by calling methods that change the window's state and then invoke them.
 * Deferred reads, scheduled steps and animation completions wait in queues until the test releases
 * them, so nothing here depends on real time.
 */
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "images/ImageOverlayController.h"

namespace kalbex::fakes {

struct FixedImage final : OverlayImage {
    explicit FixedImage(Size s) : s_(s) {}
    Size size() const override { return s_; }
    Size s_;
};

inline std::shared_ptr<const OverlayImage> image(double width, double height) {
    return std::make_shared<FixedImage>(Size{width, height});
}

class FakeReader final : public OverlayImageReading {
  public:
    void readClipboardImage(std::function<void(ImageRead)> done) override {
        ++clipboardReads;
        if (deferred) {
            pending.push_back(std::move(done));
        } else {
            // The callback runs before readClipboardImage() returns, so the caller must be ready
            // for the answer by the time it asks.
            done(clipboard);
        }
    }
    // Answers the reads kept back, oldest first.
    void answer(const ImageRead& read) {
        // The list is emptied before the first call, so a callback that reads again adds to a new
        // list and not to the one being walked. With two reads waiting, one of which asks again,
        // two are answered and one stays pending for the next answer().
        for (auto& done : std::exchange(pending, {})) {
            done(read);
        }
    }
    // Answers at once, whatever `deferred` says.
    ImageRead chooseImageFile() override {
        ++fileChoices;
        return file;
    }
    ImageRead clipboard;
    ImageRead file;
    // The clipboard answers only when answer() says so, as one served by another program.
    bool deferred = false;
    std::vector<std::function<void(ImageRead)>> pending;
    int clipboardReads = 0;
    int fileChoices = 0;
};

// Steps run only when the test says so, oldest first.
class ManualScheduler final : public PresentationScheduling {
  public:
    // The delay is ignored: a step scheduled for 2 s ahead of one for 1 s still runs first.
    std::shared_ptr<ScheduledOperation> schedule(std::chrono::duration<double>,
                                                 std::function<void()> action) override {
        auto op = std::make_shared<ScheduledOperation>(std::move(action));
        pending.push_back(op);
        return op;
    }
    // Also runs the steps that fired steps schedule, so one that always schedules another would
    // keep this from returning. Each is popped before it fires; `op` keeps it alive meanwhile.
    void runAll() {
        while (!pending.empty()) {
            auto op = pending.front();
            pending.pop_front();
            op->fire();
        }
    }
    std::deque<std::shared_ptr<ScheduledOperation>> pending;
};

// Applies changes at once; completions wait until the test finishes the animations.
class ManualAnimator final : public PresentationAnimating {
  public:
    void animate(std::optional<PresentationAnimation> animation, std::function<void()> changes,
                 std::function<void()> completion) override {
        // Recorded even when it is nullopt, and its completion still waits for finishAll().
        animations.push_back(animation);
        if (changes) {
            changes();
        }
        if (completion) {
            completions.push_back(std::move(completion));
        }
    }
    void finishAll() {
        // Takes one round only: a completion that starts another animation leaves the new
        // completion for the next finishAll().
        auto running = std::exchange(completions, {});
        for (auto& c : running) {
            c();
        }
    }
    std::vector<std::optional<PresentationAnimation>> animations;
    std::vector<std::function<void()>> completions;
};

// Outlives the windows, whose own fields can't be read once they are destroyed. Two made and one
// destroyed leave `alive` at 1.
struct WindowLog {
    int orderedOut = 0;
    int alive = 0;
};

class FakeImageWindow final : public OverlayImageWindow {
  public:
    FakeImageWindow(Rect frame, bool ignores, ImageViewCallbacks callbacks, std::shared_ptr<WindowLog> log)
        : frame_(frame), ignores(ignores), callbacks(std::move(callbacks)), log_(std::move(log)) {
        // Counted through the member, since the parameter has been moved from and is null here.
        ++log_->alive;
    }
    ~FakeImageWindow() override { --log_->alive; }
    Rect frame() const override { return frame_; }
    void setOpacity(double a) override { alpha = a; }
    void setIgnoresMouse(bool i) override { ignores = i; }
    void orderFront() override {
        shown = true;
        ++frontOrders;
    }
    void orderOut() override {
        shown = false;
        ++log_->orderedOut;
    }
    bool isDragging() const override { return dragging; }
    void cancelDrag() override {
        // Cleared before the callback, so that isDragging() already answers false inside it.
        dragging = false;
        ++cancelledDrags;
        if (callbacks.dragEnded) {
            callbacks.dragEnded();
        }
    }

    // What the user does with the view.
    void press() {
        dragging = true;
        callbacks.select();
    }
    // Leaves `dragging` alone, so press() has to come first for this to count as a drag. The frame
    // changes before the callback, which can then read the new origin from frame().
    void dragTo(Point origin) {
        frame_.x = origin.x;
        frame_.y = origin.y;
        callbacks.moved();
    }
    void release() {
        dragging = false;
        callbacks.dragEnded();
    }
    void moveTo(Point origin) {  // moved by something else than a drag
        frame_.x = origin.x;
        frame_.y = origin.y;
        callbacks.moved();
    }

    Rect frame_;
    bool ignores;
    ImageViewCallbacks callbacks;
    // Outside the 0 to 1 of an opacity, so it shows that none was set yet.
    double alpha = -1;
    bool shown = false;
    int frontOrders = 0;
    bool dragging = false;
    int cancelledDrags = 0;

  private:
    std::shared_ptr<WindowLog> log_;
};

class FakeToolbar final : public ImageToolbarWindow {
  public:
    const OverlayImageWindow* parent() const override { return parent_; }
    void attach(OverlayImageWindow& p) override { parent_ = &p; }
    void detachFromImage() override { parent_ = nullptr; }
    void setOrigin(Point o) override { origin = o; }
    void setIgnoresMouse(bool i) override { ignores = i; }
    void orderFront() override { shown = true; }
    void orderOut() override { shown = false; }

    const OverlayImageWindow* parent_ = nullptr;
    std::optional<Point> origin;
    bool ignores = true;
    bool shown = false;
};

class FakeWindowing final : public ImageOverlayWindowing {
  public:
    std::vector<ImageScreen> screens() const override { return screenList; }
    std::optional<Point> pointer() const override { return mouse; }
    bool reduceMotion() const override { return reduced; }
    std::unique_ptr<OverlayImageWindow> makeImageWindow(std::shared_ptr<const OverlayImage>, Rect frame,
                                                        bool ignores, ImageViewCallbacks callbacks) override {
        auto w = std::make_unique<FakeImageWindow>(frame, ignores, std::move(callbacks), log);
        // The caller owns the window, so this pointer dangles once the window is destroyed;
        // `log->alive` tells how many remain.
        made.push_back(w.get());
        return w;
    }
    std::unique_ptr<ImageToolbarWindow> makeToolbar(ImageOverlayController&) override {
        ++toolbarsMade;
        auto t = std::make_unique<FakeToolbar>();
        toolbar = t.get();
        return t;
    }

    // One 1440 × 900 screen whose visible frame leaves out a 20-point panel on the left.
    std::vector<ImageScreen> screenList{{Rect(0, 0, 1440, 900), Rect(20, 0, 1400, 900)}};
    std::optional<Point> mouse = Point{700, 400};
    bool reduced = false;
    std::shared_ptr<WindowLog> log = std::make_shared<WindowLog>();
    std::vector<FakeImageWindow*> made;  // every window made, also those gone since
    FakeToolbar* toolbar = nullptr;
    int toolbarsMade = 0;
};

}  // namespace kalbex::fakes
