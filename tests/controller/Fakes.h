/*
 * Replaces the controller's outside services with in-memory objects, so that a test decides when
 * each one answers and can read back what was asked of it. A call to an asynchronous service only
 * stores its callback. When the test resolves the call, the callback is posted to one shared
 * queue, and the caller hears nothing until that queue is run. The other services act at once by
 * updating public fields, counters or logs. World builds one of each around the shared queue and
 * hands them out as the controller's parts, so the test and the controller look at the same
 * objects.
 */
#pragma once

// Recording stand-ins for every service the controller uses. Asynchronous operations keep their
// completions until the test resolves them, and resolved completions go through a manual main queue
// that the test drains step by step: no threads, no sleeps, no clock.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "controller/AppController.h"
#include "controller/ZoomLensShowing.h"
#include "platform/Services.h"

namespace kalbex::fakes {

// Runs work strictly in posting order, on the thread that calls runNext or drain. A test can stop
// between two items and check the state in between.
class ManualMainQueue final : public MainQueue {
  public:
    void post(std::function<void()> work) override { items_.push_back(std::move(work)); }

    // Runs the oldest posted item; false when there is none.
    bool runNext() {
        if (items_.empty()) {
            return false;
        }
        // The item leaves the queue before it runs, so work that posts more or looks at pending()
        // sees a queue without itself, and an item that throws is not run a second time.
        auto work = std::move(items_.front());
        items_.pop_front();
        work();
        return true;
    }
    // Runs items, including those posted meanwhile, until none is left.
    void drain() {
        // Emptiness is checked anew after each item, so a completion that posts a follow-up has it
        // run in the same call. Work that keeps reposting itself would never let this loop end.
        while (runNext()) {
        }
    }
    std::size_t pending() const { return items_.size(); }

  private:
    std::deque<std::function<void()>> items_;
};

// Keeps capture requests first in, first out. With two outstanding, the first succeed or fail
// answers the older one and the second call answers the newer.
class FakeCapture final : public ScreenCapturing {
  public:
    explicit FakeCapture(MainQueue& queue) : queue_(queue) {}
    void capture(std::function<void(Result<std::vector<CapturedDisplay>>)> completion) override {
        pending.push_back(std::move(completion));
    }
    // Completes the oldest outstanding capture.
    void succeed(std::vector<CapturedDisplay> displays) {
        resolve(Result<std::vector<CapturedDisplay>>::success(displays));
    }
    void fail() { resolve(Result<std::vector<CapturedDisplay>>::failed("no capture")); }

    std::deque<std::function<void(Result<std::vector<CapturedDisplay>>)>> pending;

  private:
    void resolve(Result<std::vector<CapturedDisplay>> result) {
        // Resolving with nothing outstanding throws, so a test that expected a capture request
        // fails here instead of passing without one.
        if (pending.empty()) {
            throw std::logic_error("no capture outstanding");
        }
        auto completion = std::move(pending.front());
        pending.pop_front();
        // Completion and result are moved into the posted item, so they no longer depend on the
        // pending list. The receiver runs only once the queue does, which leaves room to end a
        // pass between the answer and its arrival.
        queue_.post([completion = std::move(completion), result = std::move(result)] { completion(result); });
    }
    MainQueue& queue_;
};

// Reports whatever the test puts in list. Changing list tells nobody; the test calls callback
// itself to announce a new configuration.
class FakeDisplays final : public DisplayDiscovering {
  public:
    std::vector<DisplayGeometry> displays() const override { return list; }
    void onConfigurationChanged(std::function<void()> changed) override { callback = std::move(changed); }

    std::vector<DisplayGeometry> list;
    std::function<void()> callback;
};

// Holds the callbacks of the latest start only: a second start replaces them, while started keeps
// the display list of every call.
class FakeLiveCapture final : public LiveScreenCapturing {
  public:
    explicit FakeLiveCapture(MainQueue& queue) : queue_(queue) {}
    void start(std::vector<DisplayGeometry> displays, std::function<void(CapturedDisplay)> onFrame,
               std::function<void(Failure)> onFailure,
               std::function<void(std::optional<Failure>)> completion) override {
        started.push_back(displays);
        frame = std::move(onFrame);
        failure = std::move(onFailure);
        startCompletion = std::move(completion);
    }
    void stop() override {
        ++stops;
        // Frames and failures can no longer be delivered after a stop, but startCompletion is
        // kept, so a test can still let a start finish after it was stopped.
        frame = nullptr;
        failure = nullptr;
    }
    // Set by the test alone; neither start nor stop changes it.
    bool live() const override { return liveFrames; }
    void finishStart(std::optional<Failure> result = std::nullopt) {
        // Needs a start that has not been finished yet. Otherwise an empty function is posted, and
        // running it throws std::bad_function_call. The default argument, no Failure, reports a
        // start that went well.
        auto completion = std::move(startCompletion);
        // A moved-from std::function has an unspecified value, so it is emptied explicitly. Tests
        // can then read startCompletion to see whether a start is still waiting.
        startCompletion = nullptr;
        queue_.post([completion = std::move(completion), result] { completion(result); });
    }

    std::vector<std::vector<DisplayGeometry>> started;
    // Calling this delivers a frame to the receiver at once, without the queue. It is empty before
    // the first start and after a stop.
    std::function<void(CapturedDisplay)> frame;
    std::function<void(Failure)> failure;
    std::function<void(std::optional<Failure>)> startCompletion;
    int stops = 0;
    bool liveFrames = true;

  private:
    MainQueue& queue_;
};

// Detection work is run only when the test says so, on the test thread, and its completion is
// posted to the main queue like the real runner does.
class FakeDetection final : public DetectionRunning {
  public:
    explicit FakeDetection(MainQueue& queue) : queue_(queue) {}
    // One submitted piece of work. The token is kept beside it so that a test can check whether
    // the job was asked to stop, even before the work runs.
    struct Job {
        std::function<DetectionResult(std::stop_token)> work;
        std::stop_token token;
        std::function<void(DetectionResult)> completion;
    };
    void run(std::function<DetectionResult(std::stop_token)> work, std::stop_token token,
             std::function<void(DetectionResult)> completion) override {
        jobs.push_back({std::move(work), std::move(token), std::move(completion)});
    }
    // Runs job i (in order of submission) and posts its completion.
    void finish(std::size_t i) {
        // An index beyond the list throws std::out_of_range. The job stays in the list afterwards,
        // so indices keep their meaning and jobs can finish in any order, such as 1 before 0.
        Job& job = jobs.at(i);
        // The work runs even if its token was already stopped. That lets a test deliver a late
        // result and check that the receiver drops it.
        DetectionResult result = job.work(job.token);
        // The completion is copied, not moved, because the job remains in the list. The copy also
        // lets the posted item outlive the clear in finishAll.
        queue_.post([completion = job.completion, result] { completion(result); });
    }
    // Runs the outstanding jobs in submission order and then forgets them. Their completions are
    // only posted, so a job submitted by one of them while the queue is drained lands in the
    // emptied list and waits for the next call.
    void finishAll() {
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            finish(i);
        }
        jobs.clear();
    }

    std::vector<Job> jobs;

  private:
    MainQueue& queue_;
};

// Entry i of asked and of tokens belongs to the same request, and both keep it after the answer.
// Only pending shrinks, oldest request first.
class FakeFigma final : public FigmaContextProviding {
  public:
    explicit FakeFigma(MainQueue& queue) : queue_(queue) {}
    void context(std::vector<CapturedDisplay> captures, std::stop_token token,
                 std::function<void(FigmaContextResult)> completion) override {
        asked.push_back(std::move(captures));
        tokens.push_back(token);
        pending.push_back(std::move(completion));
    }
    // Without an argument the answer carries no canvas, just the label. The token is not
    // consulted, so a cancelled request can still be answered.
    void answer(FigmaContextResult result = {std::nullopt, "Screen pixels"}) {
        if (pending.empty()) {
            throw std::logic_error("no context outstanding");
        }
        auto completion = std::move(pending.front());
        pending.pop_front();
        queue_.post([completion = std::move(completion), result] { completion(result); });
    }

    std::vector<std::vector<CapturedDisplay>> asked;
    std::vector<std::stop_token> tokens;
    std::deque<std::function<void(FigmaContextResult)>> pending;

  private:
    MainQueue& queue_;
};

// Records each attempt, refused ones included, so the length of registrations counts tries and not
// successes.
class FakeShortcut final : public ShortcutRegistering {
  public:
    bool registerHotKey(std::uint16_t keyCode, std::uint32_t modifiers, std::function<void()> a) override {
        registrations.push_back({keyCode, modifiers});
        // A refusal leaves the earlier action in place; only unregister empties it.
        if (accept) {
            action = std::move(a);
        }
        return accept;
    }
    void unregister() override {
        ++unregistrations;
        action = nullptr;
    }

    struct Registration {
        std::uint16_t keyCode;
        std::uint32_t modifiers;
        friend bool operator==(const Registration&, const Registration&) = default;
    };
    bool accept = true;
    std::vector<Registration> registrations;
    std::function<void()> action;
    int unregistrations = 0;
};

// Keeps the saved bytes in memory, and can be told to fail.
class MemoryStore final : public PreferencesStoring {
  public:
    std::optional<std::string> load() const override { return bytes; }
    bool save(const std::string& b) override {
        // Counts attempts, failed ones too. A failed save leaves bytes as they were, and its
        // problem stays readable until a later save succeeds, even if failure is reset before
        // that.
        ++saves;
        if (failure) {
            problemText = failure;
            return false;
        }
        bytes = b;
        problemText.reset();
        return true;
    }
    std::optional<std::string> problem() const override { return problemText; }
    std::optional<std::string> bytes;
    int saves = 0;
    // Set: every save fails with this problem.
    std::optional<std::string> failure;
    std::optional<std::string> problemText;
};

// The log holds the order of presenting, interactivity and panel calls. Refreshes, forced drawing,
// focus and suppression are recorded in their own fields and leave no log entry.
class FakePresenter final : public OverlayPresenting {
  public:
    void present(const std::vector<DisplayGeometry>& displays, PresenterPort&) override {
        presented.push_back(displays);
        log.push_back("present");
    }
    void setInteractive(bool flag) override {
        interactive = flag;
        log.push_back(flag ? "interactive" : "clickThrough");
    }
    void refresh() override { ++refreshes; }
    void displayNow() override {
        ++displayNows;
        // Runs inside the call, so a test can look at the state the overlays would draw at exactly
        // this moment.
        if (onDisplayNow) {
            onDisplayNow();
        }
    }
    void focusWindow(Point at) override { focused.push_back(at); }
    void showPalette(PresenterPort&) override {
        paletteShown = true;
        log.push_back("showPalette");
    }
    void showTolerancePanel(PresenterPort&) override {
        toleranceShown = true;
        log.push_back("showTolerance");
    }
    void hidePalette() override {
        paletteShown = false;
        log.push_back("hidePalette");
    }
    void hideTolerancePanel() override {
        toleranceShown = false;
        log.push_back("hideTolerance");
    }
    // Keeps the history of flags and leaves paletteShown alone, so repeated or missing calls show
    // up as well as the latest value.
    void setPaletteSuppressed(bool flag) override { suppressed.push_back(flag); }
    Rect paletteFrame() const override { return palette; }

    std::vector<std::vector<DisplayGeometry>> presented;
    std::vector<std::string> log;
    // Empty until the first setInteractive call, which tells "never set" apart from click-through.
    std::optional<bool> interactive;
    int refreshes = 0;
    int displayNows = 0;
    std::function<void()> onDisplayNow;  // what the overlays draw when forced to
    std::vector<Point> focused;
    bool paletteShown = false;
    bool toleranceShown = false;
    std::vector<bool> suppressed;
    Rect palette;
};

// Asking for permission is only logged; the test changes permission itself to play the user's
// answer.
class FakeDesktop final : public DesktopEnvironment {
  public:
    bool hasScreenCapturePermission() const override { return permission; }
    void requestScreenCapturePermission() override { log.push_back("requestPermission"); }
    void rememberFrontmostApplication() override { log.push_back("remember"); }
    void restorePreviousApplication() override { log.push_back("restore"); }
    void activateApplication() override { log.push_back("activateApp"); }
    void setCursorHidden(bool hidden) override {
        // A balance and not a flag: two hides and one show leave 1, so an unpaired call shows up
        // where a bool would hide it.
        hides += hidden ? 1 : -1;
        log.push_back(hidden ? "hideCursor" : "showCursor");
    }
    Point mouseLocation() const override { return mouse; }

    bool permission = true;
    Point mouse;
    int hides = 0;  // hides minus shows
    std::vector<std::string> log;
};

class FakeSettings final : public SettingsPresenting {
  public:
    bool hasAnchor() const override { return true; }
    bool isShown() const override { return shown; }
    void show(SettingsPort&) override {
        shown = true;
        ++shows;
    }
    void close() override {
        shown = false;
        ++closes;
    }
    bool shown = false;
    int shows = 0;
    int closes = 0;
};

class FakeClipboard final : public ClipboardWriting {
  public:
    void writeText(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

// Only records the moves. The mouse position in FakeDesktop stays where the test put it.
class FakeCursor final : public CursorMoving {
  public:
    void moveTo(Point point) override { moves.push_back(point); }
    std::vector<Point> moves;
};

class FakeAlignment final : public AlignmentFeedbackProviding {
  public:
    void performAlignment() override { ++pulses; }
    int pulses = 0;
};

class FakeImageOverlay final : public ImageOverlayControlling {
  public:
    void setEditing(bool flag) override { editing.push_back(flag); }
    void deleteSelected() override { ++deletes; }
    void pasteImage() override { ++pastes; }
    std::vector<bool> editing;
    int deletes = 0;
    int pastes = 0;
};

class FakeLens final : public ZoomLensShowing {
  public:
    void update(const ZoomSession& session, const DisplayGeometry& display,
                const PixelBuffer& image) override {
        shown = true;
        lastAnchor = session.anchor;
        lastDisplay = display.id;
        lastImage = image;
    }
    void hide() override {
        // The last anchor, display and image survive hiding, so a test can still check what the
        // lens showed.
        shown = false;
        ++hides;
    }
    bool shown = false;
    int hides = 0;
    std::optional<Point> lastAnchor;
    std::optional<std::uint32_t> lastDisplay;
    std::optional<PixelBuffer> lastImage;
};

// One of each, wired into a controller.
struct World {
    // Must stay the first member: members are initialised in declaration order, and the fakes
    // below take a reference to this queue. For the same reason store comes before preferences.
    ManualMainQueue queue;
    std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
    std::shared_ptr<MeasurementSession> session = std::make_shared<MeasurementSession>();
    std::shared_ptr<Preferences> preferences = std::make_shared<Preferences>(*store);
    std::shared_ptr<FakeImageOverlay> images = std::make_shared<FakeImageOverlay>();
    std::shared_ptr<FakePresenter> presenter = std::make_shared<FakePresenter>();
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<FakeDetection> detection = std::make_shared<FakeDetection>(queue);
    std::shared_ptr<FakeAlignment> alignment = std::make_shared<FakeAlignment>();
    std::shared_ptr<FakeLiveCapture> live = std::make_shared<FakeLiveCapture>(queue);
    std::shared_ptr<FakeCapture> capture = std::make_shared<FakeCapture>(queue);
    std::shared_ptr<FakeDisplays> displays = std::make_shared<FakeDisplays>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeCursor> cursor = std::make_shared<FakeCursor>();
    std::shared_ptr<FakeFigma> figma = std::make_shared<FakeFigma>(queue);
    std::shared_ptr<FakeShortcut> shortcut = std::make_shared<FakeShortcut>();
    std::shared_ptr<FakeSettings> settings = std::make_shared<FakeSettings>();
    // The lines the controller wrote for standard error.
    std::vector<std::string> diagnostics;
    std::vector<std::string> notices;
    struct Scheduled {
        std::chrono::milliseconds delay;
        std::function<void()> work;
    };
    std::vector<Scheduled> scheduled;

    // The values follow the member order of AppControllerParts. The three callbacks capture this,
    // so the World has to stay at its address and outlive whatever was built from its parts.
    AppControllerParts parts() {
        return {session,
                preferences,
                images,
                presenter,
                desktop,
                detection,
                alignment,
                live,
                capture,
                displays,
                clipboard,
                cursor,
                figma,
                shortcut,
                settings,
                [this](const std::string& line) { diagnostics.push_back(line); },
                [this](const std::string& text) { notices.push_back(text); },
                [this](std::chrono::milliseconds delay, std::function<void()> work) {
                    // Nothing runs by itself. The test reads the delay and calls work when the
                    // time is meant to have passed.
                    scheduled.push_back({delay, std::move(work)});
                }};
    }
};

}  // namespace kalbex::fakes
