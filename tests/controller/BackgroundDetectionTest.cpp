/*
 * Work handed to run executes on a worker thread, and its result comes back as a queue entry that
 * the test thread runs with runNext. The test thread thus plays the main thread, which lets
 * completions write plain local variables. The cases cover normal results, cancelling before and
 * during work, many jobs at once and destruction. The last one puts the detector into a controller
 * to see that an outdated result does not replace a newer one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "controller/BackgroundDetection.h"
#include "controller/ControllerFixture.h"
#include "support/Printers.h"
#include "support/Threads.h"

using namespace kalbex;

namespace {

using namespace testing_threads;

}  // namespace

TEST(BackgroundDetection, RunsWorkOffTheMainThreadAndCompletesOnIt) {
    BlockingQueue queue;
    BackgroundDetection detection(queue);
    const auto mainThread = std::this_thread::get_id();
    std::thread::id workThread;
    std::optional<DetectionResult> received;
    std::thread::id completionThread;

    detection.run(
        [&](std::stop_token) -> DetectionResult {
            workThread = std::this_thread::get_id();
            return Rect(1, 2, 3, 4);
        },
        {},
        [&](DetectionResult r) {
            received = r;
            completionThread = std::this_thread::get_id();
        });
    EXPECT_FALSE(received.has_value());  // never inside run
    // Nothing else waits for the worker, so runNext has to block until the completion is posted.
    // By then the work has returned, so workThread has been written before it is read below.
    queue.runNext();

    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(*received, Rect(1, 2, 3, 4));
    EXPECT_NE(workThread, mainThread);
    EXPECT_EQ(completionThread, mainThread);
}

TEST(BackgroundDetection, CancellingTheCallerStopsRunningWork) {
    BlockingQueue queue;
    BackgroundDetection detection(queue);
    std::stop_source caller;
    Flag started;
    // Two layers of optional: the outer one says whether the completion ran, the inner one whether
    // there is a rectangle. An empty result still engages the outer one.
    std::optional<DetectionResult> received;

    detection.run(
        [&](std::stop_token token) -> DetectionResult {
            started.set();
            waitForStop(token);
            return std::nullopt;
        },
        caller.get_token(), [&](DetectionResult r) { received = r; });
    // Stopping before the work is under way would exercise the skipped case of the next test
    // instead.
    started.wait();
    caller.request_stop();
    queue.runNext();

    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(*received, std::nullopt);
}

TEST(BackgroundDetection, WorkCancelledBeforeItStartsIsSkippedButStillCompletes) {
    BlockingQueue queue;
    BackgroundDetection detection(queue);
    std::stop_source caller;
    caller.request_stop();
    std::atomic<bool> ran{false};
    bool completed = false;

    detection.run(
        [&](std::stop_token) -> DetectionResult {
            ran = true;
            return Rect(0, 0, 1, 1);
        },
        caller.get_token(),
        [&](DetectionResult r) {
            completed = true;
            EXPECT_EQ(r, std::nullopt);
        });
    queue.runNext();

    EXPECT_TRUE(completed);
    EXPECT_FALSE(ran);
}

TEST(BackgroundDetection, ManyJobsEachReachTheirOwnCompletion) {
    BlockingQueue queue;
    BackgroundDetection detection(queue, 3);
    constexpr int count = 40;
    std::vector<std::optional<DetectionResult>> results(count);

    for (int i = 0; i < count; ++i) {
        // Both lambdas copy i, since they may run after the loop has moved on. Each completion
        // fills its own slot, so the order in which jobs finish does not matter.
        detection.run([i](std::stop_token) -> DetectionResult { return Rect(i, 0, 1, 1); }, {},
                      [&results, i](DetectionResult r) { results[i] = r; });
    }
    for (int i = 0; i < count; ++i) {
        queue.runNext();
    }

    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(results[i].has_value()) << i;
        EXPECT_EQ(*results[i], Rect(i, 0, 1, 1)) << i;
    }
}

TEST(BackgroundDetection, DestructionStopsRunningWorkAndPostsNothing) {
    BlockingQueue queue;
    Flag started;
    std::atomic<bool> sawStop{false};
    bool completed = false;
    {
        BackgroundDetection detection(queue, 1);
        detection.run(
            [&](std::stop_token token) -> DetectionResult {
                started.set();
                waitForStop(token);
                sawStop = true;
                return Rect(0, 0, 1, 1);
            },
            {}, [&](DetectionResult) { completed = true; });
        // Queued behind the blocked job on the only worker: dropped at destruction, never run.
        detection.run([](std::stop_token) -> DetectionResult { return std::nullopt; }, {},
                      [&](DetectionResult) { completed = true; });
        // Destruction must find the first job running, or sawStop would stay false.
        started.wait();
    }
    // True right after the scope only if the destructor both requested the stop and waited for the
    // work to get past its wait.
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(queue.pending(), 0u);
    EXPECT_FALSE(completed);
}

TEST(BackgroundDetection, DrivesTheControllerWithOnlyTheNewestMoveLanding) {
    using namespace kalbex::fakes;
    // Kept apart from world.queue, so draining that one delivers no detection and the results
    // still wait after the second move.
    BlockingQueue detectionQueue;
    World world;
    world.displays->list = {left, right};
    world.desktop->mouse = {10, 10};
    AppControllerParts parts = world.parts();
    parts.detection = std::make_shared<BackgroundDetection>(detectionQueue);
    auto controller = AppController::create(parts);

    controller->activate();
    world.capture->succeed({leftCapture(), rightCapture()});
    world.queue.drain();
    world.figma->answer();
    world.queue.drain();
    ASSERT_TRUE(world.session->active());

    // The first point lies in the left block, the second on the right display, so the final hover
    // tells which result was accepted.
    controller->pointerMoved({100, 50});
    controller->pointerMoved({230, 30});
    // Three detections were started (activation measured the pointer too); each completes.
    for (int i = 0; i < 3; ++i) {
        detectionQueue.runNext();
    }
    EXPECT_EQ(world.session->hover(), rightBlock);
}
