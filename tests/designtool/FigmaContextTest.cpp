/*
 * Drives the context service through its steps on one thread: check the application in front,
 * check trust, read a snapshot, then search the captures for the selected layer's outline. The
 * fake runner executes work at once and posts its answer to a hand-driven queue, so the completion
 * arrives only on drain(). Background work 0 of a call is the read and work 1 the search, a
 * numbering that the tests rely on to interfere at a chosen step. The later tests check the
 * coordinate conversion directly and run the real background runner on its own thread.
 */
#include "designtool/FigmaContext.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "OutlineImages.h"
#include "support/Printers.h"

namespace kalbex {
namespace {

using testing::TestImage;

constexpr int figmaProcess = 77;

FrontmostApplication application(std::optional<std::string> identifier, int processID,
                                 std::uint64_t window = 0) {
    FrontmostApplication app;
    app.bundleIdentifier = std::move(identifier);
    app.processID = processID;
    app.window = window;
    return app;
}

class FakeFrontmost final : public FrontmostApplicationProviding {
  public:
    std::optional<FrontmostApplication> frontmostApplication() const override { return app; }
    std::optional<FrontmostApplication> app;
};

class FakeTrust final : public AccessibilityTrust {
  public:
    bool isProcessTrusted(bool prompt) override {
        prompts.push_back(prompt);
        return trusted;
    }
    bool trusted = true;
    std::vector<bool> prompts;
};

class FakeDisplays final : public DisplayDiscovering {
  public:
    std::vector<DisplayGeometry> displays() const override { return list; }
    void onConfigurationChanged(std::function<void()>) override {}
    std::vector<DisplayGeometry> list;
};

class FakeReader final : public FigmaSnapshotReading {
  public:
    FigmaAccessibilitySnapshot read(int processID) override {
        processes.push_back(processID);
        // The hook runs before the snapshot is returned, so it acts while the read is still under
        // way.
        if (during) {
            during();
        }
        return snapshot;
    }
    FigmaAccessibilitySnapshot snapshot;
    std::vector<int> processes;
    std::function<void()> during;
};

class ManualQueue final : public MainQueue {
  public:
    void post(std::function<void()> work) override { pending.push_back(std::move(work)); }
    // Takes each item out before running it and looks again afterwards, so answers that start
    // further work are followed to the end in one call.
    void drain() {
        while (!pending.empty()) {
            auto work = std::move(pending.front());
            pending.pop_front();
            work();
        }
    }
    std::deque<std::function<void()>> pending;
};

// Runs the work at once on the calling thread and posts what it answers; `before[n]` runs just before
// the n-th work (from 0).
class SynchronousRunner final : public BackgroundRunning {
  public:
    explicit SynchronousRunner(MainQueue& queue) : queue_(queue) {}
    void run(std::function<std::function<void()>(std::stop_token)> work, std::stop_token token) override {
        // Looks the hook up before counting, which makes the first work number 0. The work runs
        // even when its token is already stopped; reacting to that is left to the work.
        if (auto hook = before.find(runs); hook != before.end()) {
            hook->second();
        }
        ++runs;
        if (auto then = work(token)) {
            queue_.post(std::move(then));
        }
    }
    int runs = 0;
    std::map<int, std::function<void()>> before;

  private:
    MainQueue& queue_;
};

// The fractional part of a pixel size is cut off. A frame of 250 × 200 points at 2 pixels per
// point gives 500 × 400 pixels.
DisplayGeometry display(std::uint32_t id, Rect frame, double pixelsPerPoint = 1) {
    return {id, frame, static_cast<int>(frame.width * pixelsPerPoint),
            static_cast<int>(frame.height * pixelsPerPoint)};
}

// A 600 × 400 point primary display showing the canvas at 200 % zoom, with one selected layer of
// 100 × 50 design units drawn at pixel (100, 100).
class FigmaContextTest : public ::testing::Test {
  protected:
    FigmaContextTest() {
        frontmost.app = application("com.figma.Desktop", figmaProcess);
        primary = display(1, {0, 0, 600, 400});
        displays.list = {primary};
        // Zoom 2 times interface scale 1 gives 2 points per design unit, so a layer of 100 × 50
        // units should appear as 200 × 100 pixels on this 1× display.
        reader->snapshot.zoom = 2;
        reader->snapshot.interfaceScale = 1;
        reader->snapshot.canvasBounds = Rect(0, 0, 600, 400);
    }

    // The default outline is exactly the size the fixture's scale predicts; another width stands
    // for a layer drawn slightly off it.
    CapturedDisplay capture(const DisplayGeometry& geometry, int interiorWidth = 200) {
        TestImage image(geometry.pixelWidth, geometry.pixelHeight);
        image.outline(100, 100, interiorWidth, 100);
        return {geometry, image.buffer()};
    }

    // Returns nothing if the completion was not called. The captured local is safe because the
    // queue is drained before the return.
    std::optional<FigmaContextResult> call(std::vector<CapturedDisplay> captures,
                                           std::stop_token token = {}) {
        std::optional<FigmaContextResult> result;
        figma->context(std::move(captures), token, [&](FigmaContextResult r) { result = std::move(r); });
        queue.drain();
        return result;
    }

    FakeFrontmost frontmost;
    FakeTrust trust;
    FakeDisplays displays;
    std::shared_ptr<FakeReader> reader = std::make_shared<FakeReader>();
    ManualQueue queue;
    SynchronousRunner runner{queue};
    // Declared after the fakes it is built from, so it is constructed after them and destroyed
    // before them.
    std::unique_ptr<FigmaContext> figma =
        std::make_unique<FigmaContext>(frontmost, trust, displays, reader, runner);
    DisplayGeometry primary;
};

TEST_F(FigmaContextTest, AnotherApplicationInFrontMakesNoAccessibilityCall) {
    // The second entry has the right process but no identifier, and the last differs only in the
    // case of one letter: the process alone does not count, and identifiers are compared
    // case-sensitively.
    const std::vector<std::optional<FrontmostApplication>> others = {
        std::nullopt,
        application(std::nullopt, figmaProcess),
        application("org.gnome.Terminal", figmaProcess),
        application("com.figma.desktop", figmaProcess),
    };
    const std::vector<CapturedDisplay> captures = {capture(primary)};
    for (const auto& app : others) {
        frontmost.app = app;
        EXPECT_EQ(call(captures), (FigmaContextResult{std::nullopt, "Screen pixels"}));
    }
    EXPECT_TRUE(trust.prompts.empty());
    EXPECT_TRUE(reader->processes.empty());
    EXPECT_EQ(runner.runs, 0);
}

TEST_F(FigmaContextTest, WithoutTrustThePlatformIsAskedToPromptAndNothingIsRead) {
    trust.trusted = false;

    EXPECT_EQ(call({capture(primary)}),
              (FigmaContextResult{std::nullopt, "Figma · Accessibility support is off"}));
    // Exactly one trust check, made with the prompt requested.
    EXPECT_EQ(trust.prompts, std::vector<bool>{true});
    EXPECT_TRUE(reader->processes.empty());
}

TEST_F(FigmaContextTest, WithoutSelectionTheTransformComesFromZoomAndInterfaceScale) {
    std::optional<FigmaContextResult> result;
    figma->context({capture(primary)}, {}, [&](FigmaContextResult r) { result = std::move(r); });
    EXPECT_EQ(result, std::nullopt) << "the completion waits for the main queue";
    queue.drain();

    ASSERT_TRUE(result && result->transform);
    EXPECT_EQ(result->status, "Figma · ≈200% zoom · 100% interface");
    EXPECT_EQ(result->transform->bounds, Rect(0, 0, 600, 400));
    EXPECT_EQ(result->transform->scale, 2.0);
    EXPECT_EQ(result->transform->reference, std::nullopt);
    EXPECT_EQ(reader->processes, std::vector<int>{figmaProcess});
    EXPECT_EQ(runner.runs, 1) << "no outline search without a selected size";
}

TEST_F(FigmaContextTest, ASnapshotWithoutTransformSaysWhatIsMissing) {
    reader->snapshot.canvasBounds.reset();
    reader->snapshot.selectedSize = Size{100, 50};

    EXPECT_EQ(call({capture(primary)}),
              (FigmaContextResult{std::nullopt, "Figma · unavailable: canvas bounds; screen pixels"}));
    // Only the read ran. Although a size is selected, there is no transform for an outline to
    // calibrate, so the search is skipped.
    EXPECT_EQ(runner.runs, 1);
}

TEST_F(FigmaContextTest, TheSelectedLayersOutlineCalibratesTheScale) {
    reader->snapshot.selectedSize = Size{100, 50};
    struct Case {
        int outlineWidth;
        double scale;
    };
    // The measured width replaces the calculated scale: 200 / 100 = 2.0 and 201 / 100 = 2.005. The
    // second is close enough to the expected size to be accepted, while the status still says
    // 200%.
    for (const Case& c : {Case{200, 2.0}, Case{201, 2.005}}) {
        auto result = call({capture(primary, c.outlineWidth)});

        ASSERT_TRUE(result && result->transform);
        const CanvasTransform& transform = *result->transform;
        EXPECT_DOUBLE_EQ(transform.scale, c.scale);
        // The outline starts 100 pixels from the top, but global points count upwards from the
        // bottom: 400 - 100 - 100 gives the y of 200.
        EXPECT_EQ(transform.reference,
                  (CanvasReference{Rect(100, 200, c.outlineWidth, 100), Size{100, 50}, 4}));
        EXPECT_TRUE(transform.approximate);
        EXPECT_EQ(result->status, "Figma · ≈200% zoom · 100% interface · selected layer reference");
    }
    // The reference measured in the round before, 2.005, does not carry over into a new call.
    EXPECT_EQ(call({capture(primary)})->transform->scale, 2.0) << "exactly";
}

TEST_F(FigmaContextTest, AnOutlineOnTwoDisplaysGivesNoReference) {
    reader->snapshot.selectedSize = Size{100, 50};
    reader->snapshot.canvasBounds = Rect(0, 0, 1200, 400);
    // Lies directly right of the primary display, and the widened canvas covers both. Each capture
    // shows the same outline, so neither match can be preferred and the scale stays as calculated
    // from the zoom.
    DisplayGeometry second = display(2, {600, 0, 600, 400});

    auto result = call({capture(primary), capture(second)});

    ASSERT_TRUE(result && result->transform);
    EXPECT_EQ(result->transform->reference, std::nullopt);
    EXPECT_EQ(result->transform->scale, 2.0);
    EXPECT_EQ(result->status, "Figma · ≈200% zoom · 100% interface");
    // One read and one search: both displays are handled in the same piece of work.
    EXPECT_EQ(runner.runs, 2);
}

TEST_F(FigmaContextTest, SwitchingAwayWhileReadingGivesScreenPixels) {
    reader->snapshot.selectedSize = Size{100, 50};
    auto switchAway = [this] { frontmost.app = application("org.gnome.Nautilus", 1234); };

    // The switch happens inside the read, so the check after it has to drop the snapshot.
    reader->during = switchAway;
    EXPECT_EQ(call({capture(primary)}), (FigmaContextResult{std::nullopt, "Screen pixels"}));
    EXPECT_EQ(runner.runs, 1) << "no outline search after the switch";

    reader->during = nullptr;
    frontmost.app = application("com.figma.Desktop", figmaProcess);
    // Starts the numbering again, so that before[1] means the search of the next call.
    runner.runs = 0;
    runner.before[1] = switchAway;  // during the outline search
    // The application in front is checked once more after the search, since the result would
    // otherwise describe a window the user has left.
    EXPECT_EQ(call({capture(primary)}), (FigmaContextResult{std::nullopt, "Screen pixels"}));
}

TEST_F(FigmaContextTest, AnotherWindowOfTheSameProcessCountsAsASwitch) {
    // On Wayland a window is told apart by its serial: a browser's windows share one process.
    frontmost.app = application("com.figma.Desktop", figmaProcess, 7);
    reader->during = [this] { frontmost.app->window = 8; };
    EXPECT_EQ(call({capture(primary)}), (FigmaContextResult{std::nullopt, "Screen pixels"}));

    reader->during = nullptr;
    frontmost.app->window = 7;
    // The same setup without the change yields a transform, so the window serial alone caused the
    // rejection above.
    EXPECT_TRUE(call({capture(primary)})->transform) << "the same window throughout";
}

TEST_F(FigmaContextTest, ACancelledSearchStillCompletesWithoutReference) {
    reader->snapshot.selectedSize = Size{100, 50};
    std::stop_source source;
    // Stopped before the call even begins. The snapshot still gives a transform; only the outline
    // reference is left out.
    source.request_stop();

    auto result = call({capture(primary)}, source.get_token());

    ASSERT_TRUE(result && result->transform);
    EXPECT_EQ(result->transform->reference, std::nullopt);
    EXPECT_EQ(result->status, "Figma · ≈200% zoom · 100% interface");
}

TEST_F(FigmaContextTest, NothingCompletesOnceTheServiceIsGone) {
    bool completed = false;
    // The read has already run when context() returns, and its answer waits in the queue. That
    // answer then outlives the service and must do nothing.
    figma->context({capture(primary)}, {}, [&](FigmaContextResult) { completed = true; });
    figma.reset();
    queue.drain();
    EXPECT_FALSE(completed);
}

TEST(FindReference, ConvertsBetweenDisplayPixelsAndGlobalPoints) {
    // A 2× display right of the origin, partly covered by the canvas; a second display that the canvas
    // does not reach shows an outline of the same size and must not count.
    DisplayGeometry retina = display(1, {1000, 200, 250, 200}, 2);
    // Drawn in pixels: at 1 point per design unit and 2 pixels per point, 100 × 50 units take 200
    // × 100 pixels.
    TestImage retinaImage(500, 400);
    retinaImage.outline(200, 150, 200, 100);
    DisplayGeometry aside = display(2, {-500, 0, 500, 400});
    TestImage asideImage(500, 400);
    asideImage.outline(200, 150, 200, 100);
    CanvasTransform transform;
    // The canvas begins at x = 1050, inside the first display (1000 to 1250) and far from the
    // second, which ends at 0.
    transform.bounds = Rect(1050, 0, 2000, 2000);
    transform.scale = 1;

    auto reference = findReference({{retina, retinaImage.buffer()}, {aside, asideImage.buffer()}}, transform,
                                   Size{100, 50});

    // Halving the pixels gives 100 points from the left, 75 from the top and a size of 100 × 50.
    // So x = 1000 + 100 = 1100, and with the display's top edge at 200 + 200 = 400, y = 400 - 75 -
    // 50 = 275.
    EXPECT_EQ(reference, (CanvasReference{Rect(1100, 275, 100, 50), Size{100, 50}, 4}));
}

TEST(FindReference, SearchesOnlyWhereTheCanvasCoversTheDisplay) {
    DisplayGeometry geometry = display(1, {0, 0, 500, 400});
    TestImage image(500, 400);
    image.outline(100, 100, 200, 100);
    CanvasTransform transform;
    transform.scale = 2;

    transform.bounds = Rect(0, 0, 500, 280);  // starts at pixel row 120, below the outline's top line
    EXPECT_EQ(findReference({{geometry, image.buffer()}}, transform, Size{100, 50}), std::nullopt);
    // The same image with the canvas over the whole display: now the outline is found, so only the
    // covered area made the difference.
    transform.bounds = Rect(0, 0, 500, 400);
    EXPECT_TRUE(findReference({{geometry, image.buffer()}}, transform, Size{100, 50}));
}

// Hands the first posted work to the test thread.
class PromisingQueue final : public MainQueue {
  public:
    // A promise takes one value, so a second post would throw.
    void post(std::function<void()> work) override { posted.set_value(std::move(work)); }
    std::promise<std::function<void()>> posted;
};

TEST(WorkerBackgroundRunner, RunsTheWorkOnAnotherThreadWithTheCallersTokenAndPostsItsAnswer) {
    PromisingQueue queue;
    std::future<std::function<void()>> posted = queue.posted.get_future();
    WorkerBackgroundRunner runner(queue);
    std::stop_source source;
    // The stop comes before the work is handed over, yet the work must still run and see it in its
    // token.
    source.request_stop();
    std::thread::id workThread;
    bool stopped = false;
    bool answered = false;

    runner.run(
        [&](std::stop_token token) -> std::function<void()> {
            workThread = std::this_thread::get_id();
            stopped = token.stop_requested();
            return [&] { answered = true; };
        },
        source.get_token());
    // get() blocks until the work has posted its answer, and the second pair of parentheses runs
    // that answer here. The handover through the promise also makes the plain variables written by
    // the other thread readable without a lock.
    posted.get()();

    EXPECT_TRUE(answered);
    EXPECT_NE(workThread, std::this_thread::get_id());
    EXPECT_TRUE(stopped);
}

}  // namespace
}  // namespace kalbex
